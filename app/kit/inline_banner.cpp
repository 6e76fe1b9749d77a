/*
 * Draws a tinted message strip with an icon, wrapping text and, on request, a trailing control and
 * a close button. The tone drives the look: sync() recolours the icon and asks for a repaint, and
 * paintEvent() reads the tone again for fill and border. The constructor calls sync() last,
 * because it needs the icon label.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "kit/app_icon_button.h"
#include "kit/inline_banner.h"
#include "kit/plain_text.h"

namespace components {

using theme::TextStyle;

QString InlineBanner::iconForTone(Tone tone) {
  switch (tone) {
    case Tone::danger: return QStringLiteral("error");
    case Tone::warning: return QStringLiteral("warning");
    case Tone::success: return QStringLiteral("check_circle");
    // A tone without a case above, such as neutral, gets the info icon.
    default: return QStringLiteral("info");
  }
}

InlineBanner::InlineBanner(const QString& text, Tone tone, QWidget* parent)
    : InlineBanner(text, tone, InlineBannerOptions{}, parent) {}

InlineBanner::InlineBanner(const QString& text, Tone tone, InlineBannerOptions options, QWidget* parent)
    : QFrame(parent),
      text_(text),
      tone_(tone),
      givenIcon_(std::move(options.icon)),
      flat_(options.flat),
      onClose_(std::move(options.onClose)) {
  QWidget* trailing = options.trailing;
  setObjectName(QStringLiteral("inlineBanner"));
  setMinimumHeight(36);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 6, 6);
  row->setSpacing(0);
  icon_ = new QLabel(this);
  icon_->setFixedSize(16, 16);
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  row->addSpacing(8);
  label_ = makeLabel(text, TextStyle::body, this);
  label_->setObjectName(QStringLiteral("bannerText"));
  label_->setWordWrap(true);
  row->addWidget(label_, 1, Qt::AlignVCenter);
  if (trailing) {
    row->addSpacing(8);
    // The layout makes the banner the parent of this control, so the banner deletes it.
    row->addWidget(trailing, 0, Qt::AlignVCenter);
  }
  // Without a callback close_ stays null, so users of closeButton() must expect that. The button
  // only runs the callback; hiding or removing the banner is left to the owner.
  if (onClose_) {
    row->addSpacing(4);
    close_ = new AppIconButton(
        QStringLiteral("close"), QStringLiteral("Kapat"), std::nullopt,
        [this] {
          if (onClose_) onClose_();
        },
        QColor(), 28, this);
    close_->setObjectName(QStringLiteral("bannerClose"));
    row->addWidget(close_, 0, Qt::AlignVCenter);
  }
  sync();
}

// A given icon survives setTone(); only its colour follows the tone.
QString InlineBanner::iconName() const { return givenIcon_.isEmpty() ? iconForTone(tone_) : givenIcon_; }

void InlineBanner::setText(const QString& text) {
  text_ = text;
  label_->setText(text);
}

void InlineBanner::setTone(Tone tone) {
  tone_ = tone;
  sync();
}

void InlineBanner::sync() {
  icon_->setPixmap(theme::iconPixmap(iconName(), theme::toneStrong(tone_), 16));
  update();
}

void InlineBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor strong = theme::toneStrong(tone_);
  if (flat_) {
    p.fillRect(rect(), theme::toneSoft(tone_));
    QColor b = strong;
    b.setAlphaF(0.20f);
    // The flat form has no outline, just this one pixel line along the bottom edge.
    p.fillRect(QRect(0, height() - 1, width(), 1), b);
  } else {
    QColor b = strong;
    b.setAlphaF(0.25f);
    p.setPen(QPen(b, 1));
    p.setBrush(theme::toneSoft(tone_));
    // The half pixel inset centres the one pixel pen on whole pixels. A banner of 100 by 36 is
    // outlined from 0.5 to 99.5 across and 0.5 to 35.5 down, so no side of the border is cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }
}

}  // namespace components
