/*
 * Shows the balance card and the month card side by side, both filled from one credit view. The
 * view in the centre's record comes first; without one, maybeFetch() reads it from the service and
 * sync() shows it when it arrives. Both run at construction and on each workspace change, and
 * there is no timer here.
 */
#include "features/credits/package_credit_cards.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/workspace.h"
#include "domain/package_credits.h"
#include "features/credits/package_credit_card_view.h"

#include <QHBoxLayout>

namespace json = boost::json;

PackageCreditCards::PackageCreditCards(Workspace& workspace, std::function<void()> onOpenCredits,
                                       std::function<void()> onOpenSummary, QWidget* parent)
    : QWidget(parent), workspace_(workspace) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  balance_ = new PackageCreditCardView(true, std::move(onOpenCredits), this);
  month_ = new PackageCreditCardView(false, std::move(onOpenSummary), this);
  row->addWidget(balance_, 1);
  row->addWidget(month_, 1);
  connect(&workspace_, &Workspace::changed, this, [this] {
    maybeFetch();
    sync();
  });
  maybeFetch();
  sync();
}

PackageCreditCards::~PackageCreditCards() { *alive_ = false; }

std::optional<json::object> PackageCreditCards::shownView() const {
  if (auto own = package_credits::packageCreditViewOfCenter(workspace_.center())) return own;
  return fetchedView_;
}

void PackageCreditCards::sync() {
  const auto view = shownView();
  balance_->setCard(package_credits::packageCreditBalanceCard(view));
  month_->setCard(package_credits::packageCreditMonthCard(view));
}

void PackageCreditCards::maybeFetch() {
  if (package_credits::packageCreditViewOfCenter(workspace_.center()) || fetching_) return;
  if (workspace_.centerId().isEmpty() || workspace_.center().empty()) return;
  const qint64 now = workspace_.clock().nowMs();
  // The minute counts from the start of the last request, whether it succeeded or not: after one
  // at 0 s, a change at 45 s sends nothing and a change at 60 s does.
  if (fetchedAt_ && now - *fetchedAt_ < 60'000) return;
  fetching_ = true;
  fetchedAt_ = now;
  // The reply holds its own share of the flag, so it can tell that the widget is gone before it
  // touches a member.
  auto alive = alive_;
  workspace_.api()
      .request(package_credits::packageCreditsPath(workspace_.centerId()))
      .then(this, [this, alive](const Task<json::value>& task) {
        if (!*alive) return;
        fetching_ = false;
        if (task.isOk() && package_credits::isPackageCreditView(task.get())) {
          fetchedView_ = task.get().as_object();
          sync();
        }
      });
}
