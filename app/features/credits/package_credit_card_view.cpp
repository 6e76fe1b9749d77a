/*
 * Draws one clickable card, either the credit balance or this month's packages, as the balance
 * flag decides once at construction. The constructor lays out empty labels; setCard() fills and
 * colours them and remembers the tone, and paintEvent() draws the rounded ground and frame from
 * that tone. A left click released inside the card runs the callback given at construction.
 */
#include "features/credits/package_credit_card_view.h"

#include "features/credits/package_credit_views.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using package_credit_views::color;
using package_credit_views::colorsOf;
using package_credit_views::ToneColors;
using package_credits::PackageCreditTone;

PackageCreditCardView::PackageCreditCardView(bool balance, std::function<void()> onPressed, QWidget* parent)
    : QFrame(parent), balance_(balance), onPressed_(std::move(onPressed)) {
  setObjectName(balance ? QStringLiteral("package-credit-balance") : QStringLiteral("package-credit-month"));
  setMinimumHeight(112);
  setCursor(Qt::PointingHandCursor);
  setToolTip(balance ? QStringLiteral("Kontör sayfasını aç") : QStringLiteral("Operasyon Özeti'ni aç"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 14);
  layout->setSpacing(4);
  auto* top = new QHBoxLayout();
  icon_ = new QLabel(this);
  title_ = components::makeLabel(QString(), theme::TextStyle::label, this);
  top->addWidget(icon_);
  top->addWidget(title_, 1);
  layout->addLayout(top);
  value_ = new QLabel(this);
  value_->setFont(theme::font(theme::TextStyle::largeHeading, QFont::Bold));
  layout->addWidget(value_);
  caption_ = components::makeLabel(QString(), theme::TextStyle::small, this);
  detail_ = components::makeLabel(QString(), theme::TextStyle::small, this);
  layout->addWidget(caption_);
  layout->addWidget(detail_);
  layout->addStretch(1);
}

// Only the balance is coloured by tone. The month card stays on white, and an unknown tone shows
// there just as a faint value in place of the ink colour.
void PackageCreditCardView::setCard(const package_credits::PackageCreditCard& card) {
  tone_ = balance_ ? card.tone : PackageCreditTone::unknown;
  const ToneColors c = balance_ ? colorsOf(card.tone)
                                : ToneColors{Qt::white, theme::color(theme::line),
                                             card.tone == PackageCreditTone::unknown ? theme::color(theme::faintInk)
                                                                                     : theme::color(theme::ink),
                                             theme::color(theme::mutedInk), theme::color(theme::mutedInk)};
  const QString iconName = !balance_                                   ? QStringLiteral("calendar")
                           : card.tone == PackageCreditTone::unlimited ? QStringLiteral("sync")
                                                                       : QStringLiteral("wallet");
  icon_->setPixmap(theme::icon(iconName, c.title, 18).pixmap(18, 18));
  title_->setText(card.title);
  value_->setText(card.value);
  caption_->setText(card.caption);
  detail_->setText(card.detail.value_or(QString()));
  detail_->setVisible(card.detail.has_value());
  color(title_, c.title);
  color(value_, c.value);
  color(caption_, c.caption);
  color(detail_, c.caption);
  // Assistive tools get the card as one phrase, its texts joined by commas; a card without a
  // detail adds no empty part at the end.
  QStringList parts{card.title, card.value, card.caption};
  if (card.detail) parts << *card.detail;
  setAccessibleName(parts.join(QStringLiteral(", ")));
  // The labels repaint themselves when their text changes, but the ground and frame come from
  // paintEvent() and need this call to follow a new tone.
  update();
}

QString PackageCreditCardView::valueText() const { return value_->text(); }
QString PackageCreditCardView::captionText() const { return caption_->text(); }

void PackageCreditCardView::paintEvent(QPaintEvent*) {
  const ToneColors c = balance_ ? colorsOf(tone_) : ToneColors{Qt::white, theme::color(theme::line), {}, {}, {}};
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(c.frame, 1));
  p.setBrush(c.ground);
  // A 1 px pen is centred on its path, so the half pixel inset keeps the whole stroke inside the
  // widget: a card 200 wide is outlined from 0.5 to 199.5 and the line covers 0 to 200.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void PackageCreditCardView::mouseReleaseEvent(QMouseEvent* event) {
  // A press that is dragged off the card and released outside does nothing. The callback is tested
  // because calling an empty std::function throws.
  if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && onPressed_) onPressed_();
}
