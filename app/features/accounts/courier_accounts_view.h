/*
 * Gives the shared tab host courier-typed access: choosing, clearing and reading the choice pass
 * straight through to the host, which keeps that state.
 */
#pragma once
// The couriers tab of the account summary: the statement list and, beside it, the account
// of the courier chosen.

#include "domain/statement_period.h"
#include "features/accounts/statement_tab_host.h"
#include "features/accounts/courier_account_detail.h"
#include "features/accounts/courier_account_list.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace components {
class FilterTabs;
}

class CourierAccountsView : public StatementTabHost {
  Q_OBJECT
 public:
  CourierAccountsView(Workspace& workspace, StatementPeriod period,
                      std::function<void(const StatementPeriod&)> onPeriod, components::FilterTabs* tabs,
                      QWidget* parent = nullptr);
  void choose(const QString& id, const QString& name) { open(id, name); }
  void clearChoice() { closeDetail(); }
  const Chosen& chosen() const { return current(); }
  // The static cast relies on courierTab() naming CourierAccountList as the host's list type.
  CourierAccountList* list() const { return static_cast<CourierAccountList*>(listWidget()); }
  // Null when the host has no detail widget of this type, so check it before use.
  CourierAccountDetail* detail() const { return qobject_cast<CourierAccountDetail*>(detailWidget()); }
};
