/*
 * Declares the restaurants tab as a thin layer over the shared tab host: choosing and clearing go
 * straight to the host, and typed getters cast its generic widgets back.
 */
#pragma once
// The restaurants tab of the account summary: the statement list and, beside it, the
// account of the restaurant chosen.

#include "domain/statement_period.h"
#include "features/accounts/statement_tab_host.h"
#include "features/accounts/restaurant_account_detail.h"
#include "features/accounts/restaurant_account_list.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace components {
class FilterTabs;
}

class RestaurantAccountsView : public StatementTabHost {
  Q_OBJECT
 public:
  RestaurantAccountsView(Workspace& workspace, StatementPeriod period,
                         std::function<void(const StatementPeriod&)> onPeriod, components::FilterTabs* tabs,
                         QWidget* parent = nullptr);
  void select(const QString& id, const QString& name) { open(id, name); }
  void clearSelection() { closeDetail(); }
  const Chosen& selected() const { return current(); }
  // Unchecked cast, valid because the tab's spec names this list type.
  RestaurantAccountList* list() const { return static_cast<RestaurantAccountList*>(listWidget()); }
  // Null when the host has no detail widget, so check the result.
  RestaurantAccountDetail* detail() const { return qobject_cast<RestaurantAccountDetail*>(detailWidget()); }
};
