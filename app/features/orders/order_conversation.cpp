/*
 * Shows one message thread as bubbles and, while it is open, a line to write into it. A timer
 * tick, a live event whose type contains "message" and a successful send all lead to load(); its
 * reply goes through show(), which rebuilds the list and ends in markRead(). Replies come back
 * later, so serial_ lets just the newest read count, and alive_ together with a QPointer keeps
 * them away from a destroyed widget. sending_ and the trimmed text decide the composer's state in
 * syncComposer().
 */
#include "features/orders/order_conversation.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/notifier.h"
#include "core/workspace.h"
#include "kit/components.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

namespace json = boost::json;

namespace {

QString text(const json::value& record, std::string_view key) { return data::textOf(data::member(record, key)); }

// Percent-encoding keeps a character such as & inside a value from splitting the query; the
// encoded bytes are plain ASCII, so fromLatin1 loses nothing.
QString component(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

// The messages of a reply: a list, or the list under "items" or "messages".
json::array messagesOf(const json::value& reply) {
  if (const auto* list = reply.if_array()) return *list;
  for (const char* key : {"items", "messages"})
    if (const auto* list = data::member(reply, key).if_array()) return *list;
  // A reply of any other shape counts as an empty thread, not as a failed read.
  return {};
}

}  // namespace

// open is fixed for the widget's life: composer_ and send_ are made just when it is true, closed_
// just when it is false, so the accessors of the other kind return null.
OrderConversation::OrderConversation(Workspace& workspace, const QString& path, const QString& channel,
                                     const QString& participant, bool open, QWidget* parent)
    : QWidget(parent), workspace_(workspace), path_(path), channel_(channel), participant_(participant), open_(open) {
  setObjectName(QStringLiteral("order-conversation"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(12, 10, 12, 10);
  v->setSpacing(8);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("order-conversation-list"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* host = new QWidget(scroll);
  list_ = new QVBoxLayout(host);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(8);
  // The stretch stays the last item and keeps the bubbles at the top; show() clears and inserts in
  // front of it.
  list_->addStretch(1);
  host->setObjectName(QStringLiteral("order-conversation-host"));
  // The id selector limits the white background to the host; a bare rule would pass down to its
  // children.
  host->setStyleSheet(QStringLiteral("QWidget#order-conversation-host{background:white;}"));
  scroll->setWidget(host);
  v->addWidget(scroll, 1);
  empty_ = components::makeLabel(QStringLiteral("Henüz mesaj yok."), theme::TextStyle::body, this,
                                 theme::color(theme::mutedInk));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->hide();
  v->addWidget(empty_);
  error_ = components::makeLabel(QString(), theme::TextStyle::small, this, theme::color(theme::danger));
  error_->setObjectName(QStringLiteral("order-conversation-error"));
  error_->setTextFormat(Qt::PlainText);
  error_->setWordWrap(true);
  error_->hide();
  v->addWidget(error_);
  if (open_) {
    auto* row = new QHBoxLayout;
    composer_ = new QLineEdit(this);
    composer_->setObjectName(QStringLiteral("order-conversation-composer"));
    composer_->setPlaceholderText(QStringLiteral("Mesaj yaz"));
    composer_->setMaxLength(kMaxLength);
    send_ = components::makeButton(QStringLiteral("Gönder"));
    send_->setObjectName(QStringLiteral("order-conversation-send"));
    row->addWidget(composer_, 1);
    row->addWidget(send_);
    v->addLayout(row);
    connect(composer_, &QLineEdit::textChanged, this, [this] { syncComposer(); });
    connect(composer_, &QLineEdit::returnPressed, this, [this] { send(); });
    connect(send_, &QPushButton::clicked, this, [this] { send(); });
    // The empty field has sent no textChanged yet, so the button's first state is set here.
    syncComposer();
  } else {
    closed_ = components::makeLabel(QStringLiteral("Sipariş kapandı; bu görüşmeye yeni mesaj yazılamaz."),
                                    theme::TextStyle::small, this, theme::color(theme::mutedInk));
    closed_->setObjectName(QStringLiteral("order-conversation-closed"));
    v->addWidget(closed_);
  }

  timer_ = new Timer(workspace_.clock(), this);
  timer_->setInterval(kReloadMs);
  connect(timer_, &Timer::timeout, this, [this] { load(); });
  timer_->start();
  // The type alone decides; the event's order is not compared, so a message in another thread also
  // causes a read here.
  connect(&workspace_.events(), &EventStream::received, this, [this](const json::object& event) {
    if (text(json::value(event), "type").contains(QLatin1String("message"))) load();
  });
  load();
}

// A QPointer still points here while this class's members are being destroyed, so pending
// callbacks test this flag first.
OrderConversation::~OrderConversation() { *alive_ = false; }

// Path "/orders/7/messages", channel "A B" and participant "9" give
// "/orders/7/messages?channel=A%20B&participantId=9". Without a channel the participant is left
// out too.
QString OrderConversation::query() const {
  if (channel_.isEmpty()) return path_;
  return path_ + QStringLiteral("?channel=") + component(channel_) + QStringLiteral("&participantId=") +
         component(participant_);
}

Task<void> OrderConversation::load() {
  // With reads 4 and 5 under way, reply 4 finds serial_ at 5 and is dropped, whichever arrives
  // first.
  const int serial = ++serial_;
  auto alive = alive_;
  QPointer<OrderConversation> self(this);
  return workspace_.api().get(query()).next(nullptr, [self, alive, serial](const Task<json::value>& t) {
    if (!*alive || !self || serial != self->serial_) return;
    if (t.isFailed()) {
      // The last thread read stays; the error shows only while nothing was read.
      if (self->messages_.empty()) {
        self->error_->setText(api::friendlyError(t.error()));
        self->error_->show();
      }
      return;
    }
    // send() uses the same label, so a good read also takes down a send error.
    self->error_->hide();
    self->show(t.get());
  });
}

void OrderConversation::show(const json::value& reply) {
  messages_ = messagesOf(reply);
  // Takes items from the front until just the stretch is left. takeAt() hands over the layout item
  // but not its widget, so both are disposed of, the widget once control is back in the event
  // loop.
  while (list_->count() > 1) {
    QLayoutItem* item = list_->takeAt(0);
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  int i = 0;
  for (const auto& m : messages_) {
    const bool mine = text(m, "senderRole") == QLatin1String("CENTER_STAFF");
    auto* bubble = new QFrame;
    bubble->setObjectName(QStringLiteral("order-message-") + text(m, "id"));
    // QLabel derives from QFrame, so this rule also colours the labels inside the bubble.
    bubble->setStyleSheet(QStringLiteral("QFrame{background:%1;border-radius:10px;}")
                              .arg(mine ? QStringLiteral("#ECEFFC") : QStringLiteral("#F2F0E9")));
    auto* bv = new QVBoxLayout(bubble);
    bv->setContentsMargins(10, 6, 10, 6);
    bv->setSpacing(2);
    QString who = text(m, "senderName");
    if (who.isEmpty()) who = mine ? QStringLiteral("Merkez") : QStringLiteral("Restoran");
    auto* head = components::makeLabel(who + QStringLiteral(" · ") + data::dateLabel(data::member(m, "createdAt")),
                                       theme::TextStyle::small, bubble, theme::color(theme::mutedInk));
    head->setTextFormat(Qt::PlainText);
    bv->addWidget(head);
    auto* body = components::makeLabel(text(m, "body"), theme::TextStyle::body, bubble);
    // People write this text, so markup in it has to appear as typed.
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bv->addWidget(body);
    // The centre's messages stand to the right, the restaurant's to the left.
    auto* lane = new QWidget;
    auto* lh = new QHBoxLayout(lane);
    lh->setContentsMargins(mine ? 48 : 0, 0, mine ? 0 : 48, 0);
    lh->addWidget(bubble);
    // i counts the lanes already placed, which keeps the reply's order and leaves the stretch
    // last.
    list_->insertWidget(i++, lane);
  }
  empty_->setVisible(messages_.empty());
  markRead();
}

// Takes the reply's last entry as the point read up to. lastRead_ is set before the request, so
// repeated reads of an unchanged thread post nothing; the answer is ignored.
void OrderConversation::markRead() {
  if (messages_.empty()) return;
  const QString last = text(messages_.back(), "id");
  if (last.isEmpty() || last == lastRead_) return;
  lastRead_ = last;
  json::object body;
  body["throughMessageId"] = last.toStdString();
  body["channel"] = channel_.toStdString();
  body["participantId"] = participant_.toStdString();
  workspace_.api().request(path_ + QStringLiteral("/read"), QStringLiteral("POST"), body).then(nullptr, [](const Task<json::value>&) {});
}

void OrderConversation::syncComposer() {
  if (!composer_) return;
  const int length = int(composer_->text().trimmed().size());
  composer_->setEnabled(!sending_);
  send_->setEnabled(!sending_ && length >= 1 && length <= kMaxLength);
}

// Enter reaches this method even while the button is disabled, so the button's conditions are
// tested again.
Task<void> OrderConversation::send() {
  if (!open_ || !composer_ || sending_) return resolvedTask();
  const QString body = composer_->text().trimmed();
  if (body.isEmpty() || body.size() > kMaxLength) return resolvedTask();
  sending_ = true;
  error_->hide();
  syncComposer();
  json::object request;
  request["body"] = body.toStdString();
  request["channel"] = channel_.toStdString();
  request["expectedParticipantId"] = participant_.toStdString();
  auto alive = alive_;
  QPointer<OrderConversation> self(this);
  return workspace_.api().mutate(path_, request).next(nullptr, [self, alive](const Task<json::value>& t) -> Task<void> {
    if (!*alive || !self) return resolvedTask();
    // Cleared ahead of both outcomes; otherwise the composer would stay disabled after a failure.
    self->sending_ = false;
    if (t.isFailed()) {
      // The text stays in the composer for another try.
      self->error_->setText(api::friendlyError(t.error()));
      self->error_->show();
      self->syncComposer();
      return resolvedTask();
    }
    self->composer_->clear();
    self->syncComposer();
    // Returning the read makes the task last until the thread has been fetched again.
    return self->load();
  });
}
