#pragma once
// The tiles and the table of the couriers' statement on the account summary: the cash the
// couriers hold and the pay they are owed, one row each.

#include "features/accounts/account_list.h"

#include <boost/json.hpp>

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class CourierAccountList : public AccountList {
  Q_OBJECT
 public:
  explicit CourierAccountList(std::function<void(const QString& id, const QString& name)> onOpen,
                              QWidget* parent = nullptr);
  void setStatement(const boost::json::value& statement);

 protected:
  std::vector<TableColumn> columns(bool wide) const override;
};
