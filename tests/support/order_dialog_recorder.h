#pragma once
// The shell's navigator with its order dialog recorded instead of opened: what a view asked
// the navigator to open, as the order's id and the dialog's name.

#include "core/data.h"
#include "shell/shell_navigator.h"

#include <utility>
#include <vector>

namespace velmora::test {

struct OrderDialogRecorder : ShellNavigator {
  explicit OrderDialogRecorder(Workspace& workspace) : ShellNavigator(workspace, OrderAction()) {}
  void openOrderDialog(QWidget*, const boost::json::object& order, const QString& name) override {
    opened.emplace_back(data::textOf(data::member(order, "id")), name);
  }
  std::vector<std::pair<QString, QString>> opened;
};

}  // namespace velmora::test
