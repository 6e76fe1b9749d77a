/*
 * Drives the dialog that reports a message and the view that decides on reports through real
 * widgets, against canned service routes. A test sets a route's answer, clicks, lets events run
 * with spinEvents, then compares both the requests collected by take and the text on screen. Route
 * handlers read their answer at request time, so changing a shared variable between clicks makes
 * the same dialog or card meet a different reply. Each take also empties the request log, so the
 * order of takes decides which requests a check sees.
 */
#include "app/features/setup/desk_fixture.h"

#include "features/messages/content_reports.h"
#include "kit/inline_banner.h"

#include "support/press_check.h"
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <string>
#include <utility>
#include <vector>

using velmora::test::userClick;

namespace {

namespace json = boost::json;

// Searches the open windows by object name, because the dialogs are not reachable from the test's
// own variables. Returns null when nothing visible matches, so tests that assert on the pointer
// fail instead of crashing.
template <class T>
T* shown(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    // findChild looks only at descendants, so the window itself needs its own test. A window with
    // the right name but another type ends the search with null.
    if (w->objectName() == name) return qobject_cast<T*>(w);
    // findChild yields just the first match; if that one is hidden, the search moves on to the
    // next window.
    if (auto* found = w->findChild<T*>(name); found && found->isVisible()) return found;
  }
  return nullptr;
}

// Joins the non-empty label texts with spaces. A null banner gives an empty string, so a missing
// banner shows up as a failed text comparison.
QString bannerText(components::InlineBanner* banner) {
  if (!banner) return {};
  QStringList texts;
  for (auto* l : banner->findChildren<QLabel*>()) {
    if (!l->text().isEmpty()) texts << l->text();
  }
  return texts.join(" ");
}

// Goes through shown, so a banner that exists but is hidden reads as empty text.
QString bannerText(const QString& name) { return bannerText(shown<components::InlineBanner>(name)); }

// The replies that hold no record where `record` belongs: a text, a number, a list holding
// the record, and null.
struct NoRecord {
  // Goes into the failure trace, to tell which reply broke the test.
  const char* kind;
  json::value reply;
};
// The list case wraps an otherwise good record, so code that quietly unwrapped a one-element list
// would be caught.
std::vector<NoRecord> noRecords(const json::object& record) {
  return {{"a text", json::string("x")}, {"a number", 7}, {"a list", json::array{record}}, {"null", nullptr}};
}

constexpr const char* kUnreadable = "Sunucudan gelen yanıt okunamadı.";

// Length counts after trimming: " ab " leaves 2 characters and the details key is dropped, while "
// abc " leaves 3 and is sent as "abc".
TEST(ContentReportRules, BodyCarriesDetailsOnlyWhenLongEnough) {
  EXPECT_EQ(json::serialize(content_reports::contentReportBody("m1", "ORDER_MESSAGE", " ab ", "SPAM_OR_FRAUD")),
            R"({"contentType":"ORDER_MESSAGE","contentId":"m1","reason":"SPAM_OR_FRAUD"})");
  EXPECT_EQ(json::serialize(content_reports::contentReportBody("m1", "ORDER_MESSAGE", "  abc ", "SPAM_OR_FRAUD")),
            R"({"contentType":"ORDER_MESSAGE","contentId":"m1","reason":"SPAM_OR_FRAUD","details":"abc"})");
}

class ContentReportsTest : public DeskFixture {
 protected:
  // The message id the service claims to have recorded. The route captures this, so a new value
  // applies from the next request on.
  QString echoedId = "m1";
  QString decidedStatus;
  void SetUp() override {
    DeskFixture::SetUp();
    routes["POST /communication-safety/reports"] = [this](const QString&) {
      return Reply{201, json::object{{"report", json::object{{"id", "r9"}, {"contentId", echoedId.toStdString()}}}}};
    };
  }
};

// One dialog goes through three sends: refused locally for its text, refused for a reply about
// another message, then accepted.
TEST_F(ContentReportsTest, DialogRefusesShortTextsAndUnconfirmedReplies) {
  QWidget host;
  host.show();
  auto done = content_reports::reportMessage(&host, *ws, "COURIER_SUPPORT_MESSAGE",
                                             json::object{{"id", "m1"}, {"body", "Bir daha arama!"}});
  spinEvents();
  auto* send = shown<QPushButton>("send-report");
  ASSERT_TRUE(send);
  EXPECT_FALSE(send->isEnabled()) << "no reason chosen";
  ASSERT_TRUE(userClick(shown<QRadioButton>("report-reason-HARASSMENT_OR_THREAT")));
  EXPECT_TRUE(send->isEnabled());
  // Two characters, one below the minimum. The empty take further down shows that the refusal
  // happens before any request.
  shown<QPlainTextEdit>("report-details")->setPlainText("ok");
  ASSERT_TRUE(userClick(send));
  spinEvents();
  EXPECT_EQ(bannerText("report-error"), "Açıklama yazarsanız en az 3 karakter olmalı.");
  EXPECT_TRUE(take().isEmpty());

  // Details are optional, so clearing them makes the form valid again; only the mismatch of m2
  // against the reported m1 can now fail the send.
  shown<QPlainTextEdit>("report-details")->setPlainText("");
  echoedId = "m2";
  ASSERT_TRUE(userClick(send));
  spinEvents();
  EXPECT_EQ(bannerText("report-error"), "Şikâyetin kaydedildiği doğrulanamadı. Konuşmayı yenileyip yeniden deneyin.");
  EXPECT_FALSE(done.isSettled()) << "the dialog stays open";
  EXPECT_EQ(take(), QStringList{R"(POST /communication-safety/reports {"contentType":"COURIER_SUPPORT_MESSAGE","contentId":"m1","reason":"HARASSMENT_OR_THREAT"})"});

  // The third send uses the same dialog with its reason still chosen, which shows that a failed
  // reply leaves it usable.
  echoedId = "m1";
  ASSERT_TRUE(userClick(send));
  await(done);
  EXPECT_TRUE(done.isOk() && done.get());
}

TEST_F(ContentReportsTest, ReviewCardsDecideWithConfirmationAndCheckTheReply) {
  routes["GET /communication-safety/reports"] = [](const QString&) {
    // Three open reports: a belongs to c1, b has no centre and concerns a member of staff, c
    // belongs to c2. Only a and b get cards, hence the 2 in the heading.
    return Reply{200, json::array{
                          json::object{{"id", "a"}, {"centerId", "c1"}, {"status", "OPEN"}, {"reason", "SPAM_OR_FRAUD"},
                                       {"reportedUserRole", "COURIER"}, {"reportedUserStatus", "ACTIVE"}, {"reportedUserId", "k1"}},
                          json::object{{"id", "b"}, {"status", "OPEN"}, {"reason", "PERSONAL_DATA"},
                                       {"reportedUserRole", "CENTER_STAFF"}},
                          json::object{{"id", "c"}, {"centerId", "c2"}, {"status", "OPEN"}},
                      }};
  };
  routes["POST /communication-safety/reports/a/resolve"] = [this](const QString&) {
    return Reply{200, json::object{{"id", "a"}, {"status", decidedStatus.toStdString()}}};
  };
  std::unique_ptr<QWidget> view(makeContentReportsView(*ws));
  view->resize(900, 800);
  view->show();
  spinEvents();
  EXPECT_EQ(view->findChild<QLabel*>("content-reports-heading")->text(), "2 Açık Şikâyet");
  auto* cardA = view->findChild<QWidget*>("report-card-a");
  auto* cardB = view->findChild<QWidget*>("report-card-b");
  ASSERT_TRUE(cardA && cardB);
  EXPECT_FALSE(view->findChild<QWidget*>("report-card-c")) << "another centre's report";
  // isVisibleTo asks whether the button is hidden within its card, whatever the state of the
  // windows above.
  EXPECT_FALSE(cardB->findChild<QPushButton*>("report-resolve")->isVisibleTo(cardB)) << "independent review";
  EXPECT_TRUE(cardA->findChild<QCheckBox*>("report-suspend")->isVisibleTo(cardA));

  auto* note = cardA->findChild<QLineEdit*>("report-note");
  note->setText("ok");
  ASSERT_TRUE(userClick(cardA->findChild<QPushButton*>("report-resolve")));
  spinEvents();
  EXPECT_FALSE(shown<QDialog>("confirmDialog")) << "a short note is refused before asking";
  note->setText("Küfür içeriyor");
  cardA->findChild<QCheckBox*>("report-suspend")->setChecked(true);
  // The request asks for RESOLVED and the reply has the right id but says DISMISSED, so the card
  // must show an error rather than accept the 200.
  decidedStatus = "DISMISSED";  // the service answers another status
  ASSERT_TRUE(userClick(cardA->findChild<QPushButton*>("report-resolve")));
  spinEvents();
  ASSERT_TRUE(shown<QPushButton>("confirmAccept"));
  ASSERT_TRUE(userClick(shown<QPushButton>("confirmAccept")));
  spinEvents();
  const QStringList sent = take("POST");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0], R"(POST /communication-safety/reports/a/resolve {"status":"RESOLVED","suspendReportedUser":true,"note":"Küfür içeriyor"})");
  auto* error = cardA->findChild<components::InlineBanner*>("report-card-error");
  ASSERT_TRUE(error && error->isVisibleTo(cardA));
  EXPECT_EQ(note->text(), "Küfür içeriyor") << "the card keeps its note";
}

// A report answered with no record (or a "report" that is none) is a failed report: the
// dialog stays open and says the reply could not be read, never "not confirmed" from an
// empty record; the same dialog then takes a real reply.
TEST_F(ContentReportsTest, AReportAnsweredWithoutARecordIsAFailedReport) {
  // Captured by reference in the route, so each assignment below changes what the next send
  // receives.
  json::value reply;
  routes["POST /communication-safety/reports"] = [&reply](const QString&) { return Reply{201, reply}; };
  QWidget host;
  host.show();
  auto done = content_reports::reportMessage(&host, *ws, "ORDER_MESSAGE", json::object{{"id", "m1"}, {"body", "Ara"}});
  spinEvents();
  ASSERT_TRUE(userClick(shown<QRadioButton>("report-reason-SPAM_OR_FRAUD")));
  const json::object report{{"id", "r9"}, {"contentId", "m1"}};
  std::vector<std::pair<std::string, json::value>> cases;
  // The first four cases spoil the whole reply, the next four keep a proper outer object and spoil
  // only its "report" value: eight failures in a row on one dialog.
  for (const auto& c : noRecords(json::object{{"report", report}}))
    cases.emplace_back(std::string("the reply is ") + c.kind, c.reply);
  for (const auto& c : noRecords(report))
    cases.emplace_back(std::string("its report is ") + c.kind, json::object{{"report", c.reply}});
  for (const auto& [what, value] : cases) {
    SCOPED_TRACE(what);
    reply = value;
    ASSERT_TRUE(userClick(shown<QPushButton>("send-report")));
    spinEvents();
    // Exactly one per round, since the previous round's request was already taken.
    EXPECT_EQ(take("POST").size(), 1);
    EXPECT_EQ(bannerText("report-error"), kUnreadable);
    EXPECT_FALSE(done.isSettled()) << "the dialog stays open";
  }
  reply = json::object{{"report", report}};
  ASSERT_TRUE(userClick(shown<QPushButton>("send-report")));
  await(done);
  EXPECT_TRUE(done.isOk() && done.get());
}

// A decision answered with no record is a failed decision, said on the card as an unreadable
// reply (never "not confirmed" from an empty record); the card then takes a real reply.
TEST_F(ContentReportsTest, ADecisionAnsweredWithoutARecordIsAFailedDecision) {
  routes["GET /communication-safety/reports"] = [](const QString&) {
    return Reply{200, json::array{json::object{{"id", "a"},
                                               {"centerId", "c1"},
                                               {"status", "OPEN"},
                                               {"reason", "SPAM_OR_FRAUD"},
                                               {"reportedUserRole", "COURIER"}}}};
  };
  json::value reply;
  routes["POST /communication-safety/reports/a/resolve"] = [&reply](const QString&) { return Reply{200, reply}; };
  std::unique_ptr<QWidget> view(makeContentReportsView(*ws));
  view->resize(900, 800);
  view->show();
  spinEvents();
  auto* card = view->findChild<QWidget*>("report-card-a");
  ASSERT_TRUE(card);
  auto* error = card->findChild<components::InlineBanner*>("report-card-error");
  // Clicks dismiss and then accepts the confirmation. An ASSERT in here returns from the lambda
  // only, so the calling test carries on after a failure.
  auto decide = [&] {
    ASSERT_TRUE(userClick(card->findChild<QPushButton*>("report-dismiss")));
    spinEvents();
    ASSERT_TRUE(userClick(shown<QPushButton>("confirmAccept")));
    spinEvents();
  };
  const json::object decided{{"id", "a"}, {"status", "DISMISSED"}};
  for (const auto& c : noRecords(decided)) {
    SCOPED_TRACE(c.kind);
    reply = c.reply;
    decide();
    // With no note typed and the suspend box left alone, the body carries the status and nothing
    // else.
    EXPECT_EQ(take("POST"), QStringList{R"(POST /communication-safety/reports/a/resolve {"status":"DISMISSED"})"});
    ASSERT_TRUE(error->isVisibleTo(card));
    EXPECT_EQ(bannerText(error), kUnreadable);
    // The next round clicks this same button, so it has to be enabled again after a failure.
    EXPECT_TRUE(card->findChild<QPushButton*>("report-dismiss")->isEnabled());
  }
  reply = decided;
  decide();
  // Taken without a filter, because the reload is a GET and has to be seen beside the single POST.
  const QStringList sent = take();
  EXPECT_EQ(sent.filter("POST ").size(), 1);
  EXPECT_TRUE(sent.contains("GET /communication-safety/reports")) << "the decision reloads the list";
  EXPECT_FALSE(error->isVisibleTo(card));
}

}  // namespace
