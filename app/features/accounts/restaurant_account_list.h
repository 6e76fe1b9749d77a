#pragma once
// The tiles and the table of the restaurants' statement on the account summary: what the
// restaurants owe and are owed, the overdue accounts and the period's fees, one row each.

#include "features/accounts/account_list.h"

#include <boost/json.hpp>

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

// Tiles and table of the restaurants statement.
class RestaurantAccountList : public AccountList {
  Q_OBJECT
 public:
  RestaurantAccountList(std::function<void(const QString& id, const QString& name)> onSelect,
                        QWidget* parent = nullptr);
  void setStatement(const boost::json::value& statement);

 protected:
  std::vector<TableColumn> columns(bool wide) const override;
};
