/*
 * Shows an order's outbound marketplace issue as a coloured pill with the detail in its tooltip,
 * and hides itself when the order has none.
 */
#include "kit/marketplace_issue_badge.h"

#include "core/data.h"
#include "kit/badges.h"
#include "kit/plain_text.h"
#include "kit/style_role.h"

#include <QLabel>

using badges::makePill;
using badges::setElided;

MarketplaceIssueBadge::MarketplaceIssueBadge(const boost::json::value& order, QWidget* parent) : QWidget(parent) {
  label_ = makePill(this, QStringLiteral("marketplaceIssuePill"));
  setOrder(order);
}

void MarketplaceIssueBadge::setOrder(const boost::json::value& order) {
  const auto issue = data::marketplaceOutboundIssue(order);
  shown_ = issue.has_value();
  setVisible(shown_);
  // The hidden pill keeps its last tone and text, so tone() means something only while isShown()
  // is true.
  if (!issue) return;
  tone_ = issue->critical ? Tone::danger : Tone::warning;
  theme::setTone(label_, tone_);
  setElided(label_, issue->title);
  label_->setToolTip(components::plainToolTip(issue->detail));
  label_->setProperty("plainToolTip", issue->detail);
}
