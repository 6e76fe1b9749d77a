/*
 * Loads the support threads, picks one open thread of the courier and shows either a Conversation
 * for it or a composer for a first message. load() and sendFirst() both end by storing thread_ and
 * calling showThread(), which makes conversation_ match thread_. sync() then chooses the visible
 * page from loading_, thread_ and conversation_, so state has to be set before it runs. When the
 * conversation reports that it closed, thread_ is emptied and the first-message page comes back.
 */
#include "features/messages/courier_chat.h"

#include "core/api.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/messages/composer.h"
#include "features/messages/conversation.h"
#include "features/messages/threads.h"
#include "domain/order_sheet.h"
#include "kit/empty_state.h"
#include "kit/error_line.h"
#include "kit/velmora_loader.h"

#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace json = boost::json;

CourierChat::CourierChat(Workspace& workspace, const json::object& courier, QHash<QString, QString>& drafts,
                         QWidget* parent)
    : QWidget(parent), workspace_(workspace), courier_(courier), drafts_(drafts) {
  setObjectName(QStringLiteral("courier-chat"));
  stack_ = new QStackedLayout(this);
  loader_ = new velmora_loader::VelmoraLoadingView(32, this);
  first_ = new QWidget(this);
  auto* v = new QVBoxLayout(first_);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  errorLine_ = new components::ErrorLine(QString(), [this] {
    if (!sending_) load();
  }, true, first_);
  empty_ = new components::EmptyState(QStringLiteral("Henüz Mesaj Yok"),
                                      QStringLiteral("İlk mesajınız yeni bir konuşma başlatır."), QStringLiteral("chat"),
                                      nullptr, first_);
  v->addWidget(errorLine_, 1);
  v->addWidget(empty_, 1);
  composer_ = new Composer(kMaxLength, QStringLiteral("Mesaj yaz"), QStringLiteral("Gönder"), [this] { sendFirst(); },
                           first_);
  // Filled before textChanged is connected, so putting the saved draft back does not run the
  // handler that writes to the map.
  composer_->setText(drafts_.value(draftKey()));
  connect(composer_, &Composer::textChanged, this, [this](const QString& text) {
    if (text.isEmpty()) drafts_.remove(draftKey());
    else drafts_.insert(draftKey(), text);
  });
  v->addWidget(composer_);
  stack_->addWidget(loader_);
  stack_->addWidget(first_);
  sync();
  load();
}

QString CourierChat::draftKey() const {
  return QStringLiteral("courier:") + data::textOf(data::member(courier_, "id"));
}

void CourierChat::load() {
  // Numbers the request so that an overtaken reply is dropped: with two loads running, the reply
  // to number 1 finds loads_ at 2 and returns, leaving loading_ set until reply 2 arrives.
  const int serial = ++loads_;
  loading_ = true;
  sync();
  QPointer<CourierChat> self(this);
  workspace_.api().request(workspace_.scope(QStringLiteral("/courier-support"))).then(this, [self, serial](const Task<json::value>& t) {
    if (serial != self->loads_) return;
    self->loading_ = false;
    try {
      const QString centre = self->workspace_.centerId();
      const QString courierId = data::textOf(data::member(self->courier_, "id"));
      // Taken once, so every row is judged open or closed against the same instant.
      const QDateTime now = self->workspace_.clock().now();
      std::vector<std::pair<std::optional<qint64>, json::object>> open;
      for (auto& row : api::rowsOf(t.get())) {
        const auto& r = row.as_object();
        if (!data::sameId(data::member(r, "centerId"), centre)) continue;
        if (!data::sameId(data::member(r, "courierId"), courierId)) continue;
        const auto* order = r.if_contains("orderId");
        const auto* kind = r.if_contains("requestKind");
        // A missing field and a null one count the same: a row with "orderId": null stays in,
        // while one with an order id or a request kind is not a plain support thread and is
        // skipped.
        if ((order && !order->is_null()) || (kind && !kind->is_null())) continue;
        if (messages::supportThreadClosed(r, now)) continue;
        open.emplace_back(order_sheet::timeOf(data::member(r, "updatedAt")), r);
      }
      // The most recently updated thread, by instant; a thread without a readable time last.
      std::stable_sort(open.begin(), open.end(), [](const auto& a, const auto& b) {
        if (a.first.has_value() != b.first.has_value()) return a.first.has_value();
        // Both sides have a time here or both lack one, so b's time is read only when it exists.
        // Times 100, none, 300 come out as 300, 100, none, and rows that tie keep their order in
        // the reply.
        return a.first && *a.first > *b.first;
      });
      // An exception above jumps past this, so after a failed reload the earlier thread_ and its
      // conversation stay.
      self->thread_.reset();
      if (!open.empty()) self->thread_ = open.front().second;
      self->error_.reset();
    } catch (...) {
      self->error_ = api::friendlyError(std::current_exception());
    }
    self->showThread();
  });
}

void CourierChat::showThread() {
  const QString id = thread_ ? data::textOf(data::member(*thread_, "id")) : QString();
  // The view's object name carries its thread id: "courier-chat-7" is kept while thread 7 is
  // current and dropped for thread 9. Without a thread the id is empty, so a view with an id is
  // dropped too.
  if (conversation_ && conversation_->objectName() != QStringLiteral("courier-chat-") + id) {
    stack_->removeWidget(conversation_);
    conversation_->hide();
    conversation_->deleteLater();
    // The QPointer clears itself only on destruction, which deleteLater() postpones; left set, it
    // would stop the block below from building the new view.
    conversation_ = nullptr;
  }
  if (thread_ && !conversation_) {
    ConversationOptions options;
    options.path = messages::messagesPath(QStringLiteral("courier-support"), id);
    options.canSend = true;
    options.closesAt = messages::closesAtOf(*thread_);
    options.contentType = QStringLiteral("COURIER_SUPPORT_MESSAGE");
    options.drafts = &drafts_;
    QPointer<CourierChat> self(this);
    options.onClosed = [self] {
      if (!self) return;
      // The closed thread is forgotten: the chat offers a new first message.
      self->thread_.reset();
      // Queued because showThread() discards the Conversation this callback belongs to; it runs
      // from the event loop, once the callback has returned.
      QMetaObject::invokeMethod(self, [self] {
        if (self) self->showThread();
      }, Qt::QueuedConnection);
    };
    conversation_ = new Conversation(workspace_, std::move(options), this);
    conversation_->setObjectName(QStringLiteral("courier-chat-") + id);
    stack_->addWidget(conversation_);
  }
  sync();
}

void CourierChat::sendFirst() {
  const QString text = composer_->text().trimmed();
  // The limit applies to the trimmed text: 2000 UTF-16 units pass, 2001 do not, and text of spaces
  // alone counts as empty.
  if (sending_ || text.isEmpty() || text.size() > kMaxLength) return;
  sending_ = true;
  sync();
  json::object body{{"courierId", data::textOf(data::member(courier_, "id")).toStdString()}, {"body", text.toStdString()}};
  QPointer<CourierChat> self(this);
  Workspace* ws = &workspace_;
  workspace_.api()
      .mutate(QStringLiteral("/courier-support"), body)
      .next(this,
            [self, ws](const Task<json::value>& t) -> Task<void> {
              const json::object reply = api::recordOf(t.get());
              // A reply without an id cannot give a conversation path, so it is turned into a
              // failure that the last step shows as error_.
              if (data::textOf(data::member(reply, "id")).isEmpty()) {
                throw ApiException(QStringLiteral("Konuşma açılamadı."), 0);
              }
              if (!self) return resolvedTask();
              self->thread_ = reply;
              self->composer_->setText(QString());
              self->error_.reset();
              self->showThread();
              // Returning this task keeps sending_ set until the unread counts have finished
              // loading as well.
              return ws->loadCourierUnreadCounts();
            })
      .then(this, [self](const Task<void>& t) {
        if (t.isFailed()) self->error_ = api::friendlyError(t.error());
        self->sending_ = false;
        self->sync();
      });
}

void CourierChat::sync() {
  if (loading_) {
    stack_->setCurrentWidget(loader_);
  } else if (thread_ && conversation_) {
    // Both are checked because after a closing thread_ is already empty while the old view still
    // waits for the queued showThread().
    stack_->setCurrentWidget(conversation_);
  } else {
    stack_->setCurrentWidget(first_);
  }
  errorLine_->setVisible(error_.has_value());
  errorLine_->setMessage(error_.value_or(QString()));
  empty_->setVisible(!error_.has_value());
  // An error from loading or sending locks the composer; the error line's retry calls load(), and
  // a good reply clears error_ and unlocks it.
  composer_->setWritable(!sending_ && !error_.has_value());
  composer_->setBusy(sending_);
}
