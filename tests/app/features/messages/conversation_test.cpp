/*
 * Checks a message thread view, and a chat opened from a courier record, against canned HTTP
 * replies. A typical test sets records and route answers, builds the widget, lets events run, then
 * reads the widget and the requests recorded since the last take(). Calling take() before the step
 * under test keeps the loading requests out of its counts. Drafts live in a hash outside the
 * widgets, so a test can destroy one widget and see its text come back in another. Time moves by
 * the fixture's clock, which the closing tests step by hand.
 */
#include "app/features/setup/desk_fixture.h"

#include "core/api.h"
#include "features/messages/conversation.h"
#include "features/messages/message_bubble.h"
#include "features/messages/message_text.h"
#include "features/messages/courier_chat.h"
#include "features/messages/message_desk.h"
#include "features/messages/threads.h"
#include "kit/error_line.h"

#include "support/fit_check.h"
#include "support/screen_shots.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

namespace json = boost::json;

// The records share one createdAt, so tests tell them apart by id and by place in the array. The
// sender decides how a message is treated: the default is someone else, while "u1" counts as one's
// own side, with the bubble on the right and no report button.
json::object message(const std::string& id, const std::string& body, const std::string& sender = "usr_courier") {
  return json::object{{"id", id}, {"body", body}, {"senderUserId", sender}, {"senderName", "Ahmet Çelik"},
                      {"createdAt", "2026-03-10T08:59:00Z"}};
}

// The route handlers capture this and read the members when a request arrives, not when SetUp
// runs. A test can therefore change supportMessages or orderSendStatus midway and the next request
// gets the new answer.
class ConversationTest : public DeskFixture {
 protected:
  json::array supportMessages{message("m1", "Merhaba"), message("m2", "<b>x</b>")};
  json::array orderMessages{message("o1", "Paket hazır", "usr_rst")};
  int orderSendStatus = 201;
  QString orderSendCode;

  void SetUp() override {
    DeskFixture::SetUp();
    // Route keys hold the id decoded: ThreadRef writes the space of "t 1" as %20 in the path, and
    // the request is matched and recorded with the plain space.
    routes["GET /courier-support/t 1/messages"] = [this](const QString&) { return Reply{200, supportMessages}; };
    routes["POST /courier-support/t 1/read"] = [](const QString&) { return Reply{200, json::object{}}; };
    routes["GET /orders/o-9/messages"] = [this](const QString&) { return Reply{200, orderMessages}; };
    routes["POST /orders/o-9/messages/read"] = [](const QString&) { return Reply{200, json::object{}}; };
    routes["POST /orders/o-9/messages"] = [this](const QString&) {
      if (orderSendStatus >= 400) return Reply{orderSendStatus, nullptr, orderSendCode, "Yazışma kapandı."};
      return Reply{201, message("o2", "Tamam", "u1")};
    };
  }

  ConversationOptions supportOptions() {
    ThreadRef ref{0, json::object{{"id", "t 1"}}};
    ConversationOptions o;
    o.path = ref.path();
    o.canSend = true;
    o.drafts = &drafts;
    return o;
  }
  ConversationOptions orderOptions() {
    ConversationOptions o;
    o.path = "/orders/o-9/messages";
    o.channel = QStringLiteral("RESTAURANT_CENTER");
    o.participantId = QStringLiteral("c1");
    o.contentType = "ORDER_MESSAGE";
    return o;
  }
  QHash<QString, QString> drafts;
};

// The first number of a ThreadRef picks the kind: 0 reads "id" and builds a /courier-support path,
// 1 reads "orderId" and builds an /orders path. A slash in the id becomes %2F and a question mark
// %3F, so "t 1/../x" adds no segments and "o?9" starts no query.
TEST_F(ConversationTest, ThreadPathsEncodeTheIdAsOneSegment) {
  EXPECT_EQ((ThreadRef{0, json::object{{"id", "t 1/../x"}}}.path()), "/courier-support/t%201%2F..%2Fx/messages");
  EXPECT_EQ((ThreadRef{1, json::object{{"orderId", "o?9"}}}.path()), "/orders/o%3F9/messages");
  EXPECT_TRUE(api::refusedPath(ThreadRef{0, json::object{{"id", ".."}}}.path()))
      << "no encoding keeps '..' in its segment: every request refuses the path";
}

TEST_F(ConversationTest, ReadMarkOnlyForANewNewestMessageAndOneAtATime) {
  Conversation view(*ws, supportOptions());
  // The view also loads on construction, as the order conversation below shows by sending its GET
  // without a reload. Two loads therefore see m2 as the newest message, and the single POST proves
  // that the same id is not marked twice.
  await(view.reload());
  spinEvents();
  QStringList sent = take("POST");
  ASSERT_EQ(sent.size(), 1) << sent.join("\n").toStdString();
  EXPECT_EQ(sent[0], R"(POST /courier-support/t 1/read {"throughMessageId":"m2"})");
  view.reload();
  spinEvents();
  EXPECT_TRUE(take("POST").isEmpty()) << "already marked";
  supportMessages.push_back(message("m3", "Yeni"));
  view.reload();
  spinEvents();
  EXPECT_EQ(take("POST").size(), 1);
  // An order conversation keeps "/messages" and adds "/read"; the channel goes along.
  Conversation order(*ws, orderOptions());
  spinEvents();
  const QStringList all = take();
  EXPECT_TRUE(all.contains("GET /orders/o-9/messages?channel=RESTAURANT_CENTER&participantId=c1")) << all.join("\n").toStdString();
  EXPECT_TRUE(all.contains(R"(POST /orders/o-9/messages/read {"throughMessageId":"o1","channel":"RESTAURANT_CENTER","participantId":"c1"})"));
}

TEST_F(ConversationTest, BodiesShowAsTypedAndAnUnchangedReloadKeepsEveryBubble) {
  Conversation view(*ws, supportOptions());
  view.resize(500, 400);
  view.show();
  spinEvents();
  ASSERT_EQ(view.bubbleCount(), 2);
  auto* body = view.bubble("m2")->bodyView();
  EXPECT_EQ(body->text(), "<b>x</b>");
  // In the HTML form a typed bracket appears as an entity, whereas a body read as markup would
  // give a bold x with no brackets left.
  EXPECT_EQ(body->toHtml().contains("&lt;b&gt;x&lt;/b&gt;"), true) << "markup is shown as typed";
  EXPECT_FALSE(view.bubble("m1")->findChild<QPushButton*>("report-message-m1") == nullptr) << "others' messages are reportable";
  MessageBubble* before = view.bubble("m1");
  view.reload();
  spinEvents();
  EXPECT_EQ(view.bubble("m1"), before);
}

// A courier's name of 100,000 characters and a word of 4,000 in a narrow panel: the name is
// cut with an ellipsis, the word breaks inside, and every bubble with its "Şikâyet et" and
// the centre's own reply stays inside the panel, in the real window.
TEST_F(ConversationTest, LongNamesAndWordsStayInsideThePanel) {
  json::object named = message("m1", std::string(4000, 'w'));
  named["senderName"] = std::string(100'000, 'A');
  json::object mixed = message("m2", "Kapıdayım " + std::string(600, 'k') + " bekliyorum");
  mixed["senderName"] = std::string(2000, 'B') + " " + std::string(2000, 'C');
  supportMessages = json::array{named, mixed, message("m3", "Tamam, geliyoruz.", "u1")};
  for (const int width : {360, 520}) {
    SCOPED_TRACE(width);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new Conversation(*ws, supportOptions(), &window);
    layout->addWidget(view);
    window.resize(width, 900);
    window.show();
    spinEvents(5);
    ASSERT_EQ(view->bubbleCount(), 3);
    QScrollArea* area = view->scrollArea();
    QWidget* port = area->viewport();
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << "the thread never scrolls sideways";
    EXPECT_LE(area->widget()->width(), port->width());
    EXPECT_EQ(velmora::test::overflowingParts(&window), QStringList());
    for (const char* id : {"m1", "m2", "m3"}) {
      SCOPED_TRACE(id);
      MessageBubble* bubble = view->bubble(id);
      auto* box = bubble->findChild<QFrame*>(QStringLiteral("bubble"));
      area->ensureWidgetVisible(box, 0, 0);
      spinEvents(2);
      // QRect::right() is left + width - 1, so the last column inside a viewport 340 pixels wide
      // is 339; hence the - 1 in the limits here and below. The box is mapped after scrolling,
      // because the scroll position moves it within the viewport.
      const QRect inPort(box->mapTo(port, QPoint(0, 0)), box->size());
      EXPECT_GE(inPort.left(), 0);
      EXPECT_LE(inPort.right(), port->width() - 1);
      MessageText* body = bubble->bodyView();
      // The body is as tall as its text at its width, and no line is wider than it.
      EXPECT_GE(body->height(), body->heightForWidth(body->width()));
      EXPECT_LE(body->document()->size().width(), body->viewport()->width() + 1);
      EXPECT_LE(QRect(body->mapTo(box, QPoint(0, 0)), body->size()).right(), box->width() - 1);
      if (QLabel* sender = bubble->senderLabel()) {
        EXPECT_LE(QRect(sender->mapTo(box, QPoint(0, 0)), sender->size()).right(), box->width() - 1);
        EXPECT_LT(sender->width(), sender->fontMetrics().horizontalAdvance(sender->text())) << "cut, not widened";
      }
      auto* report = bubble->findChild<QPushButton*>(QStringLiteral("report-message-") + id);
      if (QString(id) == "m3") {
        EXPECT_FALSE(report) << "the centre's own reply";
        EXPECT_GT(inPort.left(), port->width() / 4) << "own replies stand on the right";
        // 4000 pixels is far more than this text needs, so heightForWidth(4000) is the height of a
        // single line, and equality means the bubble did not wrap it.
        EXPECT_EQ(body->height(), body->heightForWidth(4000)) << "a short reply keeps to one line";
        continue;
      }
      ASSERT_TRUE(report);
      ASSERT_TRUE(report->isVisible());
      area->ensureWidgetVisible(report, 0, 0);
      spinEvents(2);
      const QPoint centre = report->mapTo(&window, report->rect().center());
      EXPECT_TRUE(window.rect().contains(centre));
      // childAt gives the deepest visible child at that point. The button itself or something
      // inside it means a click there reaches the button; another widget would be lying on top,
      // and its class is named in the failure.
      QWidget* hit = window.childAt(centre);
      EXPECT_TRUE(hit == report || report->isAncestorOf(hit))
          << "covered by " << (hit ? hit->metaObject()->className() : "nothing");
    }
    velmora::test::saveScreen(window, QStringLiteral("conversation"), QStringLiteral("long-words-%1").arg(width));
    // The report button answers a real click at its visible centre.
    auto* report = view->bubble("m1")->findChild<QPushButton*>("report-message-m1");
    // The loop ended scrolled to m3, so the button of m1 has to be brought back into the viewport
    // before the click.
    area->ensureWidgetVisible(report, 0, 0);
    spinEvents(2);
    QTest::mouseClick(report, Qt::LeftButton, Qt::NoModifier, report->rect().center());
    spinEvents(3);
    QDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) dialog = d;
    for (QDialog* d : window.findChildren<QDialog*>())
      if (d->isVisible()) dialog = d;
    ASSERT_TRUE(dialog) << "the report dialog opens";
    dialog->reject();
    spinEvents(3);
  }
}

TEST_F(ConversationTest, ClosedOrderConversationRefusalClosesTheView) {
  Conversation view(*ws, orderOptions());
  view.show();
  spinEvents();
  orderSendStatus = 409;
  orderSendCode = "ORDER_CONVERSATION_CLOSED";
  view.composer()->setText("Merhaba");
  view.send();
  spinEvents();
  EXPECT_TRUE(view.closed());
  EXPECT_TRUE(view.closedLine()->isVisible());
  // The server's text ends with a full stop and the expected line has none, so showing that text
  // as it came would fail here.
  EXPECT_EQ(static_cast<QLabel*>(view.closedLine())->text(), "Yazışma kapandı");
  EXPECT_EQ(view.composer()->text(), "Merhaba") << "the text stays";
}

TEST_F(ConversationTest, ClosingTimeClosesOnTheClockWithoutARequest) {
  auto options = supportOptions();
  options.closesAt = clock.now().addSecs(10);
  int closed = 0;
  options.onClosed = [&] { ++closed; };
  Conversation view(*ws, options);
  view.show();
  spinEvents();
  take();
  // The bound is exclusive: at exactly ten seconds the clock equals closesAt and the view is still
  // open, and one millisecond more closes it. take() has already removed the loading requests, so
  // the empty record at the end belongs to the closing alone.
  clock.advance(10'000);
  spinEvents();
  EXPECT_FALSE(view.closed());
  clock.advance(1);
  spinEvents();
  EXPECT_TRUE(view.closed());
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(take().isEmpty());
}

// Forty days are 3,456,000,000 ms, above the 2,147,483,647 that a signed 32-bit interval can hold,
// so the wait is cut into steps and the clock is looked at again after a step. The test itself
// needs a kLongestArmMs longer than a minute and shorter than forty days.
TEST_F(ConversationTest, FarClosingTimesAreLookedAtAgainUntilTheyAreDue) {
  const QDateTime start = clock.now();
  auto options = supportOptions();
  options.closesAt = start.addDays(40);  // far beyond what a system timer takes in milliseconds
  Conversation view(*ws, options);
  spinEvents();
  clock.advance(Conversation::kLongestArmMs);
  spinEvents();
  EXPECT_FALSE(view.closed()) << "a step of the wait, not the closing";
  clock.setNow(start.addDays(40).addSecs(-60));
  clock.advance(Conversation::kLongestArmMs);
  spinEvents();
  EXPECT_TRUE(view.closed());
}

TEST_F(ConversationTest, EnterSendsShiftEnterAddsALineAndLimitsFollowTheKind) {
  Conversation support(*ws, supportOptions());
  EXPECT_EQ(support.composer()->maxLength(), 4000);
  Conversation order(*ws, orderOptions());
  EXPECT_EQ(order.composer()->maxLength(), 2000);
  order.show();
  spinEvents();
  take();
  auto* editor = order.composer()->editor();
  editor->setFocus();
  QTest::keyClicks(editor, "Bir");
  QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(editor, "iki");
  EXPECT_EQ(order.composer()->text(), "Bir\niki");
  EXPECT_TRUE(take("POST").isEmpty());
  QTest::keyClick(editor, Qt::Key_Return);
  spinEvents();
  // The space and brace after the path keep out the read mark, whose path goes on with /read. In
  // the raw string the line break stands as a backslash and an n, its JSON escape. The participant
  // goes out as expectedParticipantId here, but as participantId in the read mark.
  EXPECT_EQ(take("POST /orders/o-9/messages {").value(0),
            R"(POST /orders/o-9/messages {"body":"Bir\niki","channel":"RESTAURANT_CENTER","expectedParticipantId":"c1"})");
  order.composer()->setText(QString(2500, QLatin1Char('a')));
  EXPECT_EQ(order.composer()->text().size(), 2000);
}

TEST_F(ConversationTest, MessageEventsReloadTheOpenThread) {
  Conversation view(*ws, supportOptions());
  spinEvents();
  take();
  // The event names no thread, as its payload is empty, and the view still reloads. The comparison
  // is with a list of exactly one GET, so a further reload for order.updated would fail it.
  ws->events().add(json::object{{"type", "order.message.created"}, {"payload", json::object{}}});
  ws->events().add(json::object{{"type", "order.updated"}});
  spinEvents();
  EXPECT_EQ(take("GET"), QStringList{"GET /courier-support/t 1/messages"});
}

TEST_F(ConversationTest, CourierChatDraftIsFoundInTheDeskConversation) {
  MessageDesk desk;
  couriers = json::array{json::object{{"id", "k1"}, {"fullName", "Ahmet Çelik"}, {"centerId", "c1"}}};
  // In UTC the three threads stand at 08:00, 07:30 and 09:00. t-old has the greatest text because
  // its 09:30 carries +02:00, and t-other is the latest but belongs to centre c2, so picking by
  // text or without regard to the centre would open the wrong one.
  routes["GET /courier-support"] = [](const QString&) {
    return Reply{200, json::array{
                          json::object{{"id", "t 1"}, {"centerId", "c1"}, {"courierId", "k1"}, {"updatedAt", "2026-03-10T08:00:00Z"}},
                          json::object{{"id", "t-old"}, {"centerId", "c1"}, {"courierId", "k1"}, {"updatedAt", "2026-03-10T09:30:00+02:00"}},
                          json::object{{"id", "t-other"}, {"centerId", "c2"}, {"courierId", "k1"}, {"updatedAt", "2026-03-10T09:00:00Z"}},
                      }};
  };
  {
    // The chat is destroyed at the end of this block, so the text can reach the desk's view only
    // through desk.drafts(). Both views must use the same key for the thread.
    CourierChat chat(*ws, couriers[0].as_object(), desk.drafts());
    chat.show();
    spinEvents();
    ASSERT_TRUE(chat.conversation());
    EXPECT_EQ(chat.conversation()->objectName(), "courier-chat-t 1") << "the newest instant, not the greatest text";
    chat.conversation()->composer()->setText("Yoldayım");
  }
  const ThreadRef ref{0, json::object{{"id", "t 1"}}};
  std::unique_ptr<QWidget> desk_view(ref.conversation(*ws, desk));
  auto* conversation = static_cast<Conversation*>(desk_view.get());
  EXPECT_EQ(conversation->composer()->text(), "Yoldayım");
}

// Threads whose id cannot be one path segment all have the same refused path: none of them
// keeps a draft, so a text typed in one is never offered in another.
TEST_F(ConversationTest, ThreadsWhosePathCannotBeMadeKeepNoDraft) {
  MessageDesk desk;
  const ThreadRef threads[] = {
      {0, json::object{{"id", ".."}}}, {0, json::object{{"id", ""}}}, {1, json::object{{"orderId", "."}}}};
  // Each thread is typed in and then all three are opened, itself included: nine pairings that
  // must come up with an empty composer. The typed view is destroyed first, so a draft written at
  // its end would be caught as well.
  for (const ThreadRef& typed : threads) {
    SCOPED_TRACE(typed.id().toStdString());
    {
      std::unique_ptr<QWidget> view(typed.conversation(*ws, desk));
      static_cast<Conversation*>(view.get())->composer()->setText("Yarın sabah uğra");
    }
    EXPECT_TRUE(desk.drafts().isEmpty());
    for (const ThreadRef& opened : threads) {
      std::unique_ptr<QWidget> view(opened.conversation(*ws, desk));
      EXPECT_EQ(static_cast<Conversation*>(view.get())->composer()->text(), "") << opened.id().toStdString();
    }
  }
  // A thread whose path can be made keeps its own.
  const ThreadRef good{0, json::object{{"id", "t 1"}}};
  {
    std::unique_ptr<QWidget> view(good.conversation(*ws, desk));
    static_cast<Conversation*>(view.get())->composer()->setText("Yarın sabah uğra");
  }
  std::unique_ptr<QWidget> view(good.conversation(*ws, desk));
  EXPECT_EQ(static_cast<Conversation*>(view.get())->composer()->text(), "Yarın sabah uğra");
}

TEST_F(ConversationTest, CourierChatStartsAThreadWithAFirstMessage) {
  MessageDesk desk;
  const json::object courier{{"id", "k2"}, {"fullName", "Mehmet Yıldız"}};
  routes["POST /courier-support"] = [](const QString&) { return Reply{201, json::object{{"id", "t 1"}, {"centerId", "c1"}}}; };
  CourierChat chat(*ws, courier, desk.drafts());
  chat.show();
  spinEvents();
  EXPECT_FALSE(chat.conversation());
  // Before a thread exists the draft is kept under "courier:" plus the courier's id, with its
  // spaces as typed; the body that is sent is trimmed. Once the reply gives a thread, that entry
  // is removed.
  chat.composer()->setText("  Merhaba  ");
  EXPECT_EQ(desk.drafts().value("courier:k2"), "  Merhaba  ");
  QTest::keyClick(chat.composer()->editor(), Qt::Key_Return);
  spinEvents();
  EXPECT_EQ(take("POST /courier-support {").value(0), R"(POST /courier-support {"courierId":"k2","body":"Merhaba"})");
  ASSERT_TRUE(chat.conversation());
  EXPECT_FALSE(desk.drafts().contains("courier:k2"));
}

// A first message answered with no thread record is a failed send: the chat says the reply
// could not be read where it shows its failures, opens no conversation and keeps the typed
// text; never "Konuşma açılamadı." from an empty record. A real thread opens.
TEST_F(ConversationTest, CourierChatFirstMessageAnsweredWithoutAThreadIsAFailedSend) {
  MessageDesk desk;
  const json::object courier{{"id", "k2"}, {"fullName", "Mehmet Yıldız"}};
  const json::object thread{{"id", "t 1"}, {"centerId", "c1"}};
  json::value reply;
  routes["POST /courier-support"] = [&reply](const QString&) { return Reply{201, reply}; };
  const std::pair<const char*, json::value> cases[] = {
      {"a text", json::string("t 1")}, {"a number", 7}, {"a list", json::array{thread}}, {"null", nullptr}};
  for (const auto& [kind, value] : cases) {
    SCOPED_TRACE(kind);
    reply = value;
    CourierChat chat(*ws, courier, desk.drafts());
    chat.show();
    spinEvents();
    chat.composer()->setText("Merhaba");
    QTest::keyClick(chat.composer()->editor(), Qt::Key_Return);
    spinEvents();
    EXPECT_EQ(take("POST /courier-support {"),
              QStringList{R"(POST /courier-support {"courierId":"k2","body":"Merhaba"})"});
    EXPECT_EQ(chat.error().value_or(QString()), "Sunucudan gelen yanıt okunamadı.");
    auto* error = chat.findChild<components::ErrorLine*>();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisibleTo(&chat));
    EXPECT_EQ(error->message(), "Sunucudan gelen yanıt okunamadı.");
    EXPECT_FALSE(chat.conversation());
    EXPECT_FALSE(chat.thread().has_value());
    EXPECT_EQ(desk.drafts().value("courier:k2"), "Merhaba") << "the typed text stays";
  }
  reply = thread;
  // Nothing is typed into this chat. Its composer is filled from the draft that the failed
  // attempts left under "courier:k2", and that is why Enter sends "Merhaba" here.
  CourierChat chat(*ws, courier, desk.drafts());
  chat.show();
  spinEvents();
  QTest::keyClick(chat.composer()->editor(), Qt::Key_Return);
  spinEvents();
  EXPECT_EQ(take("POST /courier-support {"),
            QStringList{R"(POST /courier-support {"courierId":"k2","body":"Merhaba"})"});
  EXPECT_FALSE(chat.error().has_value());
  ASSERT_TRUE(chat.conversation());
  EXPECT_EQ(chat.conversation()->objectName(), "courier-chat-t 1");
}

}  // namespace
