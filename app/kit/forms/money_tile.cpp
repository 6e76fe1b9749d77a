/*
 * Draws a rounded white card with a title, a large value and a small caption, and runs a callback
 * on a click if one was given. set stores the whole value as a property of the value label, and
 * fitValue then chooses a font size for it. A resize runs fitValue again, so the size follows the
 * width in both directions. The tone colours the value and the border.
 */
#include "kit/forms/money_tile.h"

#include "kit/forms/statement_parts.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

using theme::TextStyle;

MoneyTile::MoneyTile(const QString& key, const QString& label, const QString& value, const QString& caption, Tone tone,
                     const QString& icon, std::function<void()> onTap, QWidget* parent)
    : QFrame(parent), tone_(tone), onTap_(std::move(onTap)) {
  setObjectName(key);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  if (onTap_) setCursor(Qt::PointingHandCursor);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(4);
  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  if (!icon.isEmpty()) {
    auto* mark = new QLabel(this);
    mark->setPixmap(theme::iconPixmap(icon, theme::color(theme::mutedInk), 16));
    top->addWidget(mark);
  }
  auto* title = components::makeLabel(label, TextStyle::small, this, theme::color(theme::mutedInk));
  title->setObjectName(key + QStringLiteral("-label"));
  title->setMinimumWidth(0);
  // An ignored width lets the layout make the title narrower than its text, so it wraps instead of
  // holding the tile wide.
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  title->setWordWrap(true);  // a narrow tile takes a long title on two lines, never cut
  top->addWidget(title, 1);
  if (onTap_) {
    auto* chevron = new QLabel(this);
    chevron->setPixmap(theme::iconPixmap(QStringLiteral("chevron_right"), theme::color(theme::mutedInk), 16));
    top->addWidget(chevron);
  }
  column->addLayout(top);
  value_ = new QLabel(this);
  value_->setObjectName(key + QStringLiteral("-value"));
  value_->setTextFormat(Qt::PlainText);
  value_->setMinimumWidth(0);
  // Without this the value's text width would count in the layout and work against the shrinking
  // in fitValue.
  value_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  column->addWidget(value_);
  caption_ = components::makeLabel(QString(), TextStyle::small, this, theme::color(theme::mutedInk));
  caption_->setObjectName(key + QStringLiteral("-caption"));
  caption_->setWordWrap(true);
  // Room for two lines and 2 spare pixels; a longer caption is cut off there.
  caption_->setMaximumHeight(QFontMetrics(caption_->font()).lineSpacing() * 2 + 2);
  column->addWidget(caption_);
  column->addStretch(1);
  set(value, caption, tone);
}

void MoneyTile::set(const QString& value, const QString& caption, Tone tone) {
  tone_ = tone;
  // Must be stored before fitValue runs, which reads the text back from this property.
  value_->setProperty("fullText", value);
  caption_->setText(caption);
  caption_->setVisible(!caption.isEmpty());
  QPalette palette = value_->palette();
  palette.setColor(QPalette::WindowText, statement_parts::toneInk(tone));
  value_->setPalette(palette);
  fitValue();
  update();
}

QString MoneyTile::valueText() const { return value_->property("fullText").toString(); }

// The width is a fixed 60 whatever the content; only the height comes from the layout.
QSize MoneyTile::minimumSizeHint() const { return QSize(60, QFrame::minimumSizeHint().height()); }

void MoneyTile::fitValue() {
  // 22 pt bold, scaled down to fit rather than wrapped or cut.
  QFont font = theme::font(TextStyle::pageTitle, 700);
  font.setPixelSize(22);
  const QString text = valueText();
  // While the label has no width, the tile's width less its two side margins of 14 stands in for
  // it.
  const int available = std::max(40, value_->width() > 0 ? value_->width() : width() - 28);
  const int natural = QFontMetrics(font).horizontalAdvance(text);
  if (natural > available && natural > 0) {
    // A text 300 pixels wide at size 22 with 150 available gets 22 * 150 / 300 = 11. With 100
    // available the result would be 7, so the floor of 10 applies and the text can still be too
    // wide.
    font.setPixelSize(std::max(10, static_cast<int>(22.0 * available / natural)));
  }
  value_->setFont(font);
  value_->setText(text);
}

void MoneyTile::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  fitValue();
}

void MoneyTile::mouseReleaseEvent(QMouseEvent* event) {
  // Acts on release inside the tile, so dragging off it before letting go cancels the click.
  if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
}

void MoneyTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The half-pixel inset centres the one-pixel border on whole pixels and keeps it inside the
  // widget.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(path, theme::color(theme::white));
  const QColor border = tone_ == Tone::neutral || tone_ == Tone::brand ? theme::color(theme::line) : [this] {
    QColor c = theme::toneStrong(tone_);
    c.setAlphaF(0.35);
    return c;
  }();
  p.setPen(border);
  p.drawPath(path);
}
