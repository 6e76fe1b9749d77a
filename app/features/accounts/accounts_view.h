#pragma once
// The couriers and restaurants directories, the account summary and the account dialog.

#include "core/async.h"
#include "features/accounts/statement_view.h"

#include <boost/json.hpp>

#include <QString>
#include <QWidget>

#include <functional>

class Preferences;
class Workspace;

class AccountsView : public QWidget {
  Q_OBJECT
 public:
  AccountsView(Workspace& workspace, bool courier, const QString& text, Preferences& preferences,
               std::function<void()> onAllSettings, std::function<void()> onShifts = {}, QWidget* parent = nullptr);
  bool courier() const { return courier_; }

 private:
  Workspace& workspace_;
  bool courier_;
  std::function<void()> onAllSettings_;
  std::function<void()> onShifts_;
};

namespace accounts {
// Opens the courier detail (courier = true) or the restaurant account dialog; completes
// when it closes.
Task<void> showAccount(QWidget* context, Workspace& workspace, const boost::json::object& record, bool courier);
}  // namespace accounts
