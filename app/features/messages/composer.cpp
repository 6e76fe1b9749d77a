/*
 * A message field that grows with its text, next to a send button. Each edit passes through the
 * textChanged handler, which cuts the text to the limit, fits the height, updates the button
 * through sync() and then emits the composer's own signal. Clicking the button and pressing Enter
 * both end in trySend(), which calls onSend_ without the text; the owner reads it with text() and
 * clears it with setText().
 */
#include "features/messages/composer.h"

#include "kit/style_role.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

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
  // Its height is its lines, the style's padding and border: the text has no margin of its
  // own, and below five lines there is nothing to scroll.
  editor_->document()->setDocumentMargin(0);
  editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
      // setPlainText would emit textChanged again and re-enter this handler. It also puts the
      // cursor at the start, hence the move to the end.
      const QSignalBlocker block(editor_);
      text.truncate(maxLength_);
      editor_->setPlainText(text);
      editor_->moveCursor(QTextCursor::End);
    }
    // QPlainTextEdit's document reports its height in lines, not pixels. With a line spacing of
    // 16, three lines give 16 * 3 + 18 = 66 px, and seven are clamped to five, 98 px.
    const int lines = std::clamp(int(editor_->document()->size().height()), 1, 5);
    editor_->setFixedHeight(editor_->fontMetrics().lineSpacing() * lines + 18);
    editor_->setVerticalScrollBarPolicy(lines >= 5 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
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
  // Enter comes here without passing through the button, so its disabled state alone would not
  // stop a send.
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
