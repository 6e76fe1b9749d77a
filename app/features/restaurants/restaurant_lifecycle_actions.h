#pragma once
// The lifecycle buttons at the foot of a restaurant's detail: suspend or reactivate it, and
// remove it, each after a confirmation, with the service's failure above them.

#include <boost/json.hpp>

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class Workspace;
namespace components {
class BusyLabel;
}

class RestaurantLifecycleActions : public QWidget {
  Q_OBJECT
 public:
  RestaurantLifecycleActions(Workspace& workspace, boost::json::object record, std::function<void()> refreshAll,
                             std::function<void()> close, QWidget* parent = nullptr);
  void setRecord(boost::json::object record);
  void run(const QString& action);
  const std::optional<QString>& running() const { return running_; }

 private:
  void sync();
  Workspace& workspace_;
  boost::json::object record_;
  std::function<void()> refreshAll_;
  std::function<void()> close_;
  std::optional<QString> running_;
  std::optional<QString> error_;
  QLabel* errorView_;
  QPushButton* toggle_;
  components::BusyLabel* toggleLabel_;
  QPushButton* remove_;
  components::BusyLabel* removeLabel_;
};
