/*
 * Fetches one order's decision record and feeds the layout made from it to the child view. The
 * panel owns the record and the expanded flag. A reply or a click on the view's toggle changes one
 * of them, and sync() then redraws from both, hiding the panel when no layout results.
 */
#include "features/dispatch/dispatch_decision_panel.h"

#include "core/api.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/dispatch/dispatch_decision.h"
#include "features/dispatch/dispatch_decision_view.h"

#include <QVBoxLayout>

using namespace dispatch_decision;
namespace json = boost::json;

DispatchDecisionPanel::DispatchDecisionPanel(Workspace& workspace, QString orderId, QString courierId, QWidget* parent)
    : QWidget(parent), workspace_(workspace), orderId_(std::move(orderId)), courierId_(std::move(courierId)) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  view_ = new DispatchDecisionView(this);
  view_->setOnToggle([this] {
    expanded_ = !expanded_;
    sync();
  });
  box->addWidget(view_);
  sync();
  load();
}

// The courier id is not part of the request; a change of it just triggers a new load, which leaves
// the alternatives open. Another order closes them.
void DispatchDecisionPanel::setOrder(const QString& orderId, const QString& courierId) {
  if (orderId == orderId_ && courierId == courierId_) return;
  if (orderId != orderId_) expanded_ = false;
  orderId_ = orderId;
  courierId_ = courierId;
  load();
}

void DispatchDecisionPanel::load() {
  const QString asked = orderId_;
  workspace_.api()
      .request("/orders/" + api::segment(asked) + "/dispatch-decision")
      .then(this, [this, asked](const Task<json::value>& t) {
        if (t.isFailed()) {
          record_.reset();
        } else {
          // The order may have changed while the request ran, so a successful reply for the
          // earlier one is dropped.
          if (asked != orderId_) return;
          const json::value& reply = t.get();
          if (data::member(reply, "decision").is_object())
            record_ = reply;
          else
            record_.reset();
        }
        sync();
      });
}

void DispatchDecisionPanel::sync() {
  const auto layout = record_ ? orderDispatchDecisionLayout(*record_) : std::nullopt;
  if (!layout) {
    setVisible(false);
    return;
  }
  view_->setLayoutData(*layout, expanded_);
  setVisible(true);
}
