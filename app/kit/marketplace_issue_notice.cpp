/*
 * Shows an order's outbound marketplace issue as a tinted box with an icon, a summary and a detail
 * text. The constructor builds the labels once and setOrder refills them, taking tone and icon
 * from the issue's critical flag. paintEvent then draws the box's background from the stored tone,
 * beneath the child labels.
 */
#include "kit/marketplace_issue_notice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/data.h"
#include "kit/plain_text.h"
#include "kit/style_role.h"

MarketplaceIssueNotice::MarketplaceIssueNotice(const boost::json::value& order, QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  // The 12 px under the box belong to this widget, so the gap disappears together with a hidden
  // notice.
  outer->setContentsMargins(0, 0, 0, 12);
  box_ = new QWidget(this);
  outer->addWidget(box_);
  auto* row = new QHBoxLayout(box_);
  row->setContentsMargins(15, 10, 12, 10);
  row->setSpacing(10);
  icon_ = new QLabel(box_);
  icon_->setFixedSize(18, 18);
  row->addWidget(icon_, 0, Qt::AlignTop);
  auto* col = new QVBoxLayout();
  col->setSpacing(2);
  summary_ = components::makeLabel(QString(), theme::TextStyle::bodyStrong, box_);
  summary_->setObjectName(QStringLiteral("marketplaceSummary"));
  summary_->setWordWrap(true);
  detail_ = components::makeLabel(QString(), theme::TextStyle::body, box_);
  detail_->setObjectName(QStringLiteral("marketplaceDetail"));
  detail_->setWordWrap(true);
  detail_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  col->addWidget(summary_);
  col->addWidget(detail_);
  row->addLayout(col, 1);
  setOrder(order);
}

void MarketplaceIssueNotice::setOrder(const boost::json::value& order) {
  const auto issue = data::marketplaceOutboundIssue(order);
  shown_ = issue.has_value();
  setVisible(shown_);
  if (!issue) return;
  tone_ = issue->critical ? Tone::danger : Tone::warning;
  iconName_ = issue->critical ? QStringLiteral("error") : QStringLiteral("sync");
  const QColor strong = theme::toneStrong(tone_);
  icon_->setPixmap(theme::iconPixmap(iconName_, strong, 18));
  summary_->setText(issue->summary);
  theme::applyTextStyle(summary_, theme::TextStyle::bodyStrong, strong);
  detail_->setText(issue->detail);
  // The background comes from tone_ in paintEvent, so a changed tone needs a repaint of this
  // widget, not just of its labels.
  update();
}

void MarketplaceIssueNotice::paintEvent(QPaintEvent*) {
  if (!shown_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = box_->geometry();
  QPainterPath clip;
  clip.addRoundedRect(r, 8, 8);
  // The clip rounds the 3 px accent stripe at the left corners along with the fill.
  p.setClipPath(clip);
  p.fillRect(r, theme::toneSoft(tone_));
  p.fillRect(QRectF(r.left(), r.top(), 3, r.height()), theme::toneStrong(tone_));
}
