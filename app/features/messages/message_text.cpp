#include "features/messages/message_text.h"

#include "kit/style_role.h"
#include "kit/theme.h"

#include <QTextDocument>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>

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
