#include "features/messages/conversation.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/messages/content_reports.h"
#include "kit/empty_state.h"
#include "kit/error_line.h"
#include "kit/notice_host.h"
#include "kit/one_line_label.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"
#include "kit/style_role.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextDocument>
#include <QWheelEvent>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace json = boost::json;

namespace messages {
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

// ---- Composer ------------------------------------------------------------------------------

Composer::Composer(int maxLength, const QString& hint, const QString& sendTooltip, std::function<void()> onSend,
                   QWidget* parent)
    : QWidget(parent), onSend_(std::move(onSend)), maxLength_(maxLength) {
  setObjectName(QStringLiteral("composer"));
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(12, 8, 12, 10);
  h->setSpacing(8);
  editor_ = new QPlainTextEdit(this);
  editor_->setObjectName(QStringLiteral("composer-editor"));
  editor_->setPlaceholderText(hint);
  editor_->setTabChangesFocus(true);
  const int line = editor_->fontMetrics().lineSpacing();
  editor_->setMinimumHeight(line + 18);
  editor_->setMaximumHeight(line * 5 + 18);
  editor_->setFixedHeight(line + 18);
  editor_->installEventFilter(this);
  send_ = new QPushButton(this);
  send_->setObjectName(QStringLiteral("composer-send"));
  send_->setFixedSize(36, 36);
  send_->setToolTip(sendTooltip);
  send_->setAccessibleName(sendTooltip);
  send_->setIcon(theme::icon(QStringLiteral("arrow_upward"), QColor(theme::white), 18));
  theme::setRole(send_, "send");
  h->addWidget(editor_, 1);
  h->addWidget(send_, 0, Qt::AlignBottom);
  connect(send_, &QPushButton::clicked, this, &Composer::trySend);
  connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
    QString text = editor_->toPlainText();
    if (text.size() > maxLength_) {
      const QSignalBlocker block(editor_);
      text.truncate(maxLength_);
      editor_->setPlainText(text);
      editor_->moveCursor(QTextCursor::End);
    }
    const int lines = std::clamp(int(editor_->document()->size().height()), 1, 5);
    editor_->setFixedHeight(editor_->fontMetrics().lineSpacing() * lines + 18);
    sync();
    emit textChanged(text);
  });
  sync();
}

void Composer::setText(const QString& text) { editor_->setPlainText(text.left(maxLength_)); }

void Composer::setWritable(bool writable) {
  writable_ = writable;
  editor_->setReadOnly(!writable);
  sync();
}

void Composer::setBusy(bool busy) {
  busy_ = busy;
  send_->setIcon(theme::icon(busy ? QStringLiteral("sync") : QStringLiteral("arrow_upward"), QColor(theme::white), 18));
  sync();
}

void Composer::sync() { send_->setEnabled(writable_ && !busy_ && !editor_->toPlainText().trimmed().isEmpty()); }

void Composer::trySend() {
  if (!writable_ || busy_) return;
  if (onSend_) onSend_();
}

bool Composer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      trySend();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- MessageText -----------------------------------------------------------------------------

MessageText::MessageText(const QString& text, QWidget* parent) : QTextEdit(parent) {
  setObjectName(QStringLiteral("message-body"));
  setReadOnly(true);
  setAcceptRichText(false);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFocusPolicy(Qt::ClickFocus);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  document()->setDocumentMargin(0);
  setFont(theme::font(theme::TextStyle::body));
  QPalette ink = palette();
  ink.setColor(QPalette::Text, QColor(theme::textStyle(theme::TextStyle::body).color));
  setPalette(ink);
  viewport()->setAutoFillBackground(false);
  theme::setRole(this, "plain-text");
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setText(text);
}

void MessageText::setText(const QString& text) {
  if (text == toPlainText()) return;
  setPlainText(text);
  idealWidth_ = hintWidth_ = -1;
  updateGeometry();
}

int MessageText::heightForWidth(int width) const {
  if (width != hintWidth_) {
    // A copy laid out at that width: the shown document keeps the width it has.
    std::unique_ptr<QTextDocument> laid(document()->clone());
    laid->setDefaultFont(font());
    QTextOption option = laid->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laid->setDefaultTextOption(option);
    laid->setTextWidth(std::max(1, width));
    hintWidth_ = width;
    hintHeight_ = int(std::ceil(laid->size().height()));
  }
  return hintHeight_;
}

QSize MessageText::sizeHint() const {
  // As wide as its longest line, so a short message keeps a small bubble; the bubble caps it.
  if (idealWidth_ < 0) {
    std::unique_ptr<QTextDocument> laid(document()->clone());
    laid->setDefaultFont(font());
    laid->setTextWidth(-1);  // a copy keeps the width the shown one is laid out at
    idealWidth_ = std::min(int(std::ceil(laid->idealWidth())) + 1, 4096);
  }
  return {idealWidth_, heightForWidth(idealWidth_)};
}

QSize MessageText::minimumSizeHint() const { return {fontMetrics().averageCharWidth() * 4, fontMetrics().height()}; }

void MessageText::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  // The layout gives the height for this width; a stale one would clip or leave a gap.
  if (heightForWidth(width()) != height()) updateGeometry();
}

void MessageText::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    idealWidth_ = hintWidth_ = -1;
    updateGeometry();
  }
  QTextEdit::changeEvent(event);
}

void MessageText::wheelEvent(QWheelEvent* event) { event->ignore(); }

// ---- MessageBubble ---------------------------------------------------------------------------

namespace {
QString senderOf(const json::object& m) {
  for (const char* key : {"senderName", "senderFullName"}) {
    if (m.contains(key) && !m.at(key).is_null()) return data::textOf(m.at(key));
  }
  const QString role = data::textOf(data::member(m, "senderRole"));
  return role.isEmpty() ? QString() : data::label(role);
}
}  // namespace

MessageBubble::MessageBubble(const json::object& message, bool own, bool reportable, bool reported,
                             std::function<void()> onReport, QWidget* parent)
    : QWidget(parent), message_(message), reportable_(reportable) {
  setObjectName(QStringLiteral("message-") + data::textOf(data::member(message, "id")));
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(12, 3, 12, 3);
  auto* box = new QFrame(this);
  box->setObjectName(QStringLiteral("bubble"));
  box->setMaximumWidth(420);
  theme::setRole(box, own ? "own-bubble" : "bubble");
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(12, 8, 12, 8);
  v->setSpacing(3);
  if (!own) {
    // One line, cut with an ellipsis where the bubble ends.
    sender_ = new components::OneLineLabel(senderOf(message), theme::TextStyle::small, box, QColor(theme::ink));
    QFont f = sender_->font();
    f.setBold(true);
    sender_->setFont(f);
    v->addWidget(sender_);
  }
  body_ = new MessageText(data::textOf(data::member(message, "body")), box);
  v->addWidget(body_);
  auto* footer = new QHBoxLayout;
  footer->setSpacing(8);
  date_ = components::makeLabel(data::dateLabel(data::member(message, "createdAt")), theme::TextStyle::small, box,
                                QColor(theme::faintInk));
  footer->addWidget(date_);
  footer->addStretch(1);
  if (reportable) {
    report_ = new QPushButton(theme::icon(QStringLiteral("warning"), QColor(theme::danger), 12),
                              QStringLiteral("Şikâyet et"), box);
    report_->setObjectName(QStringLiteral("report-message-") + data::textOf(data::member(message, "id")));
    report_->setFlat(true);
    report_->setCursor(Qt::PointingHandCursor);
    theme::setRole(report_, "report");
    connect(report_, &QPushButton::clicked, this, [onReport] {
      if (onReport) onReport();
    });
    reported_ = components::makeLabel(QStringLiteral("Şikâyet alındı"), theme::TextStyle::small, box,
                                      QColor(theme::success));
    footer->addWidget(report_);
    footer->addWidget(reported_);
  }
  v->addLayout(footer);
  if (own) outer->addStretch(1);
  outer->addWidget(box);
  if (!own) outer->addStretch(1);
  setReported(reported);
}

void MessageBubble::setReported(bool reported) {
  if (!reportable_) return;
  report_->setVisible(!reported);
  reported_->setVisible(reported);
}

void MessageBubble::setMessage(const json::object& message) {
  if (message == message_) return;
  message_ = message;
  body_->setText(data::textOf(data::member(message, "body")));
  date_->setText(data::dateLabel(data::member(message, "createdAt")));
  if (sender_) sender_->setText(senderOf(message));
}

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
  listLayout_->addStretch(1);
  scroll_->setWidget(list_);
  // Anchored to the bottom: while the user is at the bottom, new messages keep it there.
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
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

  // The unsent text of this thread.
  if (options_.drafts) composer_->setText(options_.drafts->value(options_.path));
  connect(composer_, &Composer::textChanged, this, [this](const QString& text) {
    if (!options_.drafts) return;
    if (text.isEmpty()) options_.drafts->remove(options_.path);
    else options_.drafts->insert(options_.path, text);
  });

  scheduleClosing();
  reloadTimer_ = new Timer(workspace_.clock(), this);
  reloadTimer_->setInterval(kReloadMs);
  connect(reloadTimer_, &Timer::timeout, this, [this] { reload(); });
  reloadTimer_->start();
  connect(&workspace_.events(), &EventStream::received, this, [this](const json::object& event) {
    if (data::textOf(data::member(event, "type")).toLower().contains(QLatin1String("message"))) reload();
  });
  sync();
  reload();
}

Conversation::~Conversation() = default;

QString Conversation::userId() const { return data::textOf(data::member(workspace_.api().user(), "id")); }

QString Conversation::readPath() const {
  if (options_.channel) return options_.path + QStringLiteral("/read");
  QString path = options_.path;
  const int at = path.indexOf(QLatin1String("/messages"));
  if (at >= 0) path.replace(at, 9, QStringLiteral("/read"));
  return path;
}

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
  const qint64 due = options_.closesAt->toMSecsSinceEpoch() + 1 - workspace_.clock().nowMs();
  if (due <= 0) {
    closingTimer_->stop();
    markClosed();
    return;
  }
  closingTimer_->start(std::min(due, kLongestArmMs));
}

void Conversation::markClosed() {
  if (closedFlag_) return;
  closedFlag_ = true;
  sync();
  if (options_.onClosed) options_.onClosed();
}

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
      std::vector<json::object> list;
      for (auto& row : api::rowsOf(t.get())) list.push_back(row.as_object());
      self->messages_ = std::move(list);
      self->loading_ = false;
      self->error_.reset();
      self->loaded_ = true;
      self->presentMessages();
    } catch (...) {
      self->loading_ = false;
      self->error_ = api::friendlyError(std::current_exception());
      self->sync();
      return;
    }
    if (self->messages_.empty() || self->marking_) return;
    const QString newest = data::textOf(data::member(self->messages_.back(), "id"));
    if (newest == self->markedId_) return;
    self->marking_ = true;
    json::object body{{"throughMessageId", newest.toStdString()}};
    if (self->options_.channel) body["channel"] = self->options_.channel->toStdString();
    if (self->options_.participantId) body["participantId"] = self->options_.participantId->toStdString();
    Workspace* ws = &self->workspace_;
    self->workspace_.api().mutate(self->readPath(), body).then(self, [self, newest, ws](const Task<json::value>& r) {
      self->marking_ = false;
      if (!r.isOk()) return;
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
  for (const auto& m : messages_) ids << data::textOf(data::member(m, "id"));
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
  const bool sameOrder = ids == order_;
  for (int i = 0; i < int(messages_.size()); ++i) {
    const auto& m = messages_[size_t(i)];
    const QString& id = ids[i];
    if (auto* existing = bubbles_.value(id)) {
      existing->setMessage(m);
      if (!sameOrder) {
        listLayout_->removeWidget(existing);
        listLayout_->insertWidget(i, existing);
      }
      continue;
    }
    const bool own = !me.isEmpty() && data::textOf(data::member(m, "senderUserId")) == me;
    auto* bubble = new MessageBubble(m, own, !own, reported_.contains(id), [this, m] { report(m); }, list_);
    listLayout_->insertWidget(i, bubble);
    bubbles_.insert(id, bubble);
  }
  order_ = ids;
  sync();
}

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
      self->reload().then(self, [self](const Task<void>&) {
        self->sending_ = false;
        self->sync();
      });
      return;
    }
    if (messages::isClosedConversationError(t.error())) {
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
        if (auto* b = self->bubbles_.value(id)) b->setReported(true);
        components::notice(self, QStringLiteral("Şikâyetiniz incelemeye alındı."));
        self->workspace_.loadBadges();
      });
}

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
