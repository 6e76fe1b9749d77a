/*
 * Shows one message thread with its composer and keeps it current. A reload fetches the thread's
 * rows, hands them to the bubble list and then reports the newest message as read. Reloads come
 * from a repeating timer, from incoming events, from the error line and after a send. Loading,
 * error, sending and closed states live in shared fields, and one sync step turns them into what
 * is visible, so code that changes such a field must call it afterwards. Closing is reached by the
 * clock or by a send the server refuses, and both go through the same one-time switch.
 */
#include "features/messages/conversation.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/messages/composer.h"
#include "features/messages/content_reports.h"
#include "features/messages/message_bubble.h"
#include "kit/empty_state.h"
#include "kit/error_line.h"
#include "kit/notice_host.h"
#include "kit/velmora_loader.h"
#include "kit/style_role.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace json = boost::json;

namespace messages {
// The error is rethrown to recover its type. A null pointer skips the rethrow, which must not be
// given one, and any other exception is swallowed, so both give false. Status and code must both
// match: a 409 with another code remains an ordinary send failure.
bool isClosedConversationError(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const ApiException& e) {
    return e.statusCode() == 409 &&
           (e.code() == QLatin1String("CONVERSATION_CLOSED") || e.code() == QLatin1String("ORDER_CONVERSATION_CLOSED"));
  } catch (...) {
  }
  return false;
}
}  // namespace messages

// ---- Conversation ----------------------------------------------------------------------------

Conversation::Conversation(Workspace& workspace, ConversationOptions options, QWidget* parent)
    : QWidget(parent), workspace_(workspace), options_(std::move(options)) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  auto* area = new QWidget(this);
  stack_ = new QStackedLayout(area);
  loader_ = new velmora_loader::VelmoraLoadingView(32, area);
  errorLine_ = new components::ErrorLine(QString(), [this] { reload(); }, true, area);
  empty_ = new components::EmptyState(QStringLiteral("Henüz Mesaj Yok"), QStringLiteral("İlk mesajı aşağıdan yazabilirsiniz."),
                                      QStringLiteral("chat"), nullptr, area);
  scroll_ = new QScrollArea(area);
  scroll_->setObjectName(QStringLiteral("conversation-messages"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  list_ = new QWidget;
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(0, 8, 0, 8);
  listLayout_->setSpacing(2);
  // The stretch stays last because bubbles are inserted by index in front of it; a short thread
  // therefore sits at the top.
  listLayout_->addStretch(1);
  scroll_->setWidget(list_);
  // Anchored to the bottom: while the user is at the bottom, new messages keep it there.
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    // Within 4 pixels of the end counts as the bottom: with a maximum of 500, a value of 496 keeps
    // following new messages and 495 does not.
    stickToBottom_ = value >= scroll_->verticalScrollBar()->maximum() - 4;
  });
  connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
    if (stickToBottom_) scroll_->verticalScrollBar()->setValue(max);
  });
  stack_->addWidget(loader_);
  stack_->addWidget(errorLine_);
  stack_->addWidget(empty_);
  stack_->addWidget(scroll_);
  v->addWidget(area, 1);

  const bool channel = options_.channel.has_value();
  composer_ = new Composer(channel ? 2000 : 4000, QStringLiteral("Mesajınızı yazın…"), QStringLiteral("Mesaj gönder"),
                           [this] { send(); }, this);
  theme::setRole(composer_, "top-rule");
  closedLine_ = new QLabel(QStringLiteral("Yazışma kapandı"), this);
  closedLine_->setObjectName(QStringLiteral("conversation-closed"));
  static_cast<QLabel*>(closedLine_)->setAlignment(Qt::AlignCenter);
  theme::setRole(closedLine_, "closed-line");
  v->addWidget(composer_);
  v->addWidget(closedLine_);

  // The unsent text of this thread. A thread whose path cannot be made keeps none: every
  // such thread has the same refused path, and would offer one thread's text in another.
  if (options_.path.isEmpty() || api::refusedPath(options_.path)) options_.drafts = nullptr;
  if (options_.drafts) composer_->setText(options_.drafts->value(options_.path));
  // Connected after the stored draft is put into the composer, so restoring it does not write it
  // back. Emptied text removes the entry instead of storing an empty draft.
  connect(composer_, &Composer::textChanged, this, [this](const QString& text) {
    if (!options_.drafts) return;
    if (text.isEmpty()) options_.drafts->remove(options_.path);
    else options_.drafts->insert(options_.path, text);
  });

  // A closing time already past marks the thread closed during this call, which runs sync() and
  // the onClosed callback, so the composer, the closed line and the stack must exist before it.
  scheduleClosing();
  reloadTimer_ = new Timer(workspace_.clock(), this);
  reloadTimer_->setInterval(kReloadMs);
  connect(reloadTimer_, &Timer::timeout, this, [this] { reload(); });
  reloadTimer_->start();
  // The type is matched loosely and without regard to case, and the event's thread is not
  // compared, so a message event for another thread also reloads this one.
  connect(&workspace_.events(), &EventStream::received, this, [this](const json::object& event) {
    if (data::textOf(data::member(event, "type")).toLower().contains(QLatin1String("message"))) reload();
  });
  sync();
  reload();
}

Conversation::~Conversation() = default;

QString Conversation::userId() const { return data::textOf(data::member(workspace_.api().user(), "id")); }

// A channel path gets "/read" appended. Otherwise the first "/messages", 9 characters long, is
// swapped for it: "/orders/5/messages" becomes "/orders/5/read". A path without that part comes
// back unchanged.
QString Conversation::readPath() const {
  if (options_.channel) return options_.path + QStringLiteral("/read");
  QString path = options_.path;
  const int at = path.indexOf(QLatin1String("/messages"));
  if (at >= 0) path.replace(at, 9, QStringLiteral("/read"));
  return path;
}

// Drops the earlier timer first, so that two never run for one thread. Without a closing time or
// the right to send there is nothing to arm.
void Conversation::scheduleClosing() {
  if (closingTimer_) {
    closingTimer_->stop();
    closingTimer_->deleteLater();
  }
  if (!options_.closesAt || !options_.canSend) return;
  closingTimer_ = new Timer(workspace_.clock(), this);
  closingTimer_->setSingleShot(true);
  connect(closingTimer_, &Timer::timeout, this, &Conversation::armClosing);
  armClosing();
}

// Fires 1 ms after the closing time. A far closing is armed in steps no longer than the
// longest a clock timer takes, and re-armed on each step.
void Conversation::armClosing() {
  if (!closingTimer_ || !options_.closesAt) return;
  // With closing at 10000 ms and the clock at 9000, due is 1001. It is worked out afresh from the
  // clock on each step, so late firings do not add up.
  const qint64 due = options_.closesAt->toMSecsSinceEpoch() + 1 - workspace_.clock().nowMs();
  if (due <= 0) {
    closingTimer_->stop();
    markClosed();
    return;
  }
  closingTimer_->start(std::min(due, kLongestArmMs));
}

// Both the timer and a refused send can arrive here. The flag is set before anything else, so
// onClosed runs at most once.
void Conversation::markClosed() {
  if (closedFlag_) return;
  closedFlag_ = true;
  sync();
  if (options_.onClosed) options_.onClosed();
}

// The returned task finishes once the rows are shown or the error is recorded; it does not wait
// for the read mark. Failures end in error_ and are not passed to the caller.
Task<void> Conversation::reload() {
  QString path = options_.path;
  if (path.isEmpty()) {
    loading_ = false;
    error_ = QStringLiteral("Konuşma açılamadı.");
    sync();
    return resolvedTask();
  }
  if (options_.channel) {
    path += QStringLiteral("?channel=") + QString::fromLatin1(QUrl::toPercentEncoding(*options_.channel));
    if (options_.participantId) {
      path += QStringLiteral("&participantId=") + QString::fromLatin1(QUrl::toPercentEncoding(*options_.participantId));
    }
  }
  QPointer<Conversation> self(this);
  return workspace_.api().request(path).next(this, [self](const Task<json::value>& t) {
    if (!self) return;
    try {
      // Rows are gathered aside and moved in at the end, so a failure partway leaves the messages
      // already shown untouched.
      std::vector<json::object> list;
      for (auto& row : api::rowsOf(t.get())) list.push_back(row.as_object());
      self->messages_ = std::move(list);
      self->loading_ = false;
      self->error_.reset();
      self->loaded_ = true;
      self->presentMessages();
    } catch (...) {
      // loaded_ is left as it is: after one good load, a failed reload keeps the old messages on
      // screen instead of the error line.
      self->loading_ = false;
      self->error_ = api::friendlyError(std::current_exception());
      self->sync();
      return;
    }
    // The last row is taken as the newest, so the rows must come oldest first. While one mark is
    // under way no second is sent; a message arriving meanwhile is marked by a later reload.
    if (self->messages_.empty() || self->marking_) return;
    const QString newest = data::textOf(data::member(self->messages_.back(), "id"));
    // (a message without an id marks nothing read)
    if (newest.isEmpty() || newest == self->markedId_) return;
    self->marking_ = true;
    json::object body{{"throughMessageId", newest.toStdString()}};
    if (self->options_.channel) body["channel"] = self->options_.channel->toStdString();
    if (self->options_.participantId) body["participantId"] = self->options_.participantId->toStdString();
    Workspace* ws = &self->workspace_;
    self->workspace_.api().mutate(self->readPath(), body).then(self, [self, newest, ws](const Task<json::value>& r) {
      self->marking_ = false;
      if (!r.isOk()) return;
      // Remembered only on success, so a failed mark is tried again at the next reload, while a
      // repeated reload with the same last message sends nothing.
      self->markedId_ = newest;
      ws->loadCourierUnreadCounts();
      ws->loadBadges();
    });
  });
}

void Conversation::presentMessages() {
  // Bubbles are kept by message id: an unchanged reload touches none of them.
  const QString me = userId();
  QStringList ids;
  ids.reserve(int(messages_.size()));
  // (a message without an id is kept by its place and what it says, never taken for another
  // one without an id)
  for (const auto& m : messages_) {
    const QString id = data::textOf(data::member(m, "id"));
    // The third message, lacking an id, gets the key "~2:" followed by its JSON, so a change in
    // its place or content gives it a new bubble.
    ids << (id.isEmpty() ? QLatin1Char('~') + QString::number(ids.size()) + QLatin1Char(':') +
                               QString::fromStdString(json::serialize(m))
                         : id);
  }
  QSet<QString> keep(ids.begin(), ids.end());
  for (auto it = bubbles_.begin(); it != bubbles_.end();) {
    if (!keep.contains(it.key())) {
      it.value()->deleteLater();
      listLayout_->removeWidget(it.value());
      it = bubbles_.erase(it);
    } else {
      ++it;
    }
  }
  // Compared with the previous pass, before order_ is replaced. If the keys match, no widget is
  // moved.
  const bool sameOrder = ids == order_;
  for (int i = 0; i < int(messages_.size()); ++i) {
    const auto& m = messages_[size_t(i)];
    const QString& id = ids[i];
    if (auto* existing = bubbles_.value(id)) {
      existing->setMessage(m);
      // Going upwards, the places before i are already settled. When a, b becomes a, b, c, the
      // first two are put back at 0 and 1 and c gets a new bubble at 2, ahead of the stretch.
      if (!sameOrder) {
        listLayout_->removeWidget(existing);
        listLayout_->insertWidget(i, existing);
      }
      continue;
    }
    const bool own = data::sameId(data::member(m, "senderUserId"), me);
    // The callback holds a copy of the message, since the next reload replaces messages_. Looking
    // up reported_ keeps the mark on a bubble that is built again.
    auto* bubble = new MessageBubble(m, own, !own, reported_.contains(id), [this, m] { report(m); }, list_);
    listLayout_->insertWidget(i, bubble);
    bubbles_.insert(id, bubble);
  }
  order_ = ids;
  sync();
}

// Blank text, a send under way or a closed thread ends it here. The composer is cleared on success
// alone, so a failed send keeps what was typed.
void Conversation::send() {
  const QString text = composer_->text().trimmed();
  if (text.isEmpty() || sending_ || closed()) return;
  sending_ = true;
  sync();
  json::object body{{"body", text.toStdString()}};
  if (options_.channel) body["channel"] = options_.channel->toStdString();
  if (options_.participantId) body["expectedParticipantId"] = options_.participantId->toStdString();
  QPointer<Conversation> self(this);
  workspace_.api().mutate(options_.path, body).then(this, [self](const Task<json::value>& t) {
    if (t.isOk()) {
      self->composer_->setText(QString());
      // sending_ is held until this reload ends, so the composer stays busy until the list has
      // been refreshed.
      self->reload().then(self, [self](const Task<void>&) {
        self->sending_ = false;
        self->sync();
      });
      return;
    }
    if (messages::isClosedConversationError(t.error())) {
      // Closes the thread at once, without waiting for the timer, and reloads to fetch its final
      // messages; no notice is shown in this case.
      self->markClosed();
      self->reload();
    } else {
      components::notice(self, api::friendlyError(t.error()), true);
    }
    self->sending_ = false;
    self->sync();
  });
}

void Conversation::report(const json::object& message) {
  QPointer<Conversation> self(this);
  const QString id = data::textOf(data::member(message, "id"));
  content_reports::reportMessage(this, workspace_, options_.contentType, message)
      .then(this, [self, id](const Task<bool>& t) {
        if (!self || !t.isOk() || !t.get()) return;
        self->reported_.insert(id);
        // The bubble is looked up again by id, because reloads may have removed or rebuilt it
        // while the dialog was open.
        if (auto* b = self->bubbles_.value(id)) b->setReported(true);
        components::notice(self, QStringLiteral("Şikâyetiniz incelemeye alındı."));
        self->workspace_.loadBadges();
      });
}

// The loader shows only before the first result. The error line needs an error and no earlier
// successful load; otherwise the list shows, or the empty state when there are no messages.
void Conversation::sync() {
  if (loading_ && !loaded_) {
    stack_->setCurrentWidget(loader_);
  } else if (!error_ || loaded_) {
    stack_->setCurrentWidget(messages_.empty() ? empty_ : static_cast<QWidget*>(scroll_));
  } else {
    errorLine_->setMessage(*error_);
    stack_->setCurrentWidget(errorLine_);
  }
  const bool isClosed = closed();
  composer_->setVisible(!isClosed);
  closedLine_->setVisible(isClosed);
  composer_->setBusy(sending_);
}
