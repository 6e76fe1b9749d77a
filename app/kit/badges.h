#pragma once
// What the badges of an order that must stand out wherever it is shown share: the courier
// gave it back (CourierReleaseBadge), and the service has not yet passed a status change on
// to the marketplace (MarketplaceIssueBadge, MarketplaceIssueNotice). Each shows nothing at
// all (takes no space) when its fact does not hold.

#include <QString>

class QLabel;
class QWidget;

namespace badges {

// The pill label of a badge, laid out in `owner`.
QLabel* makePill(QWidget* owner, const QString& name);
// One line with an ellipsis: the label is elided to the width it is given.
void setElided(QLabel* label, const QString& text);

}  // namespace badges
