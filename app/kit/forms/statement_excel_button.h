/*
 * A push button that holds a reference to an Api, a callback returning a JSON object and a busy
 * flag callers can read; the Api must outlive the button.
 */
#pragma once

#include <boost/json.hpp>

#include <QPushButton>
#include <QWidget>

#include <functional>

class Api;
namespace components {
class BusyLabel;
}  // namespace components

class StatementExcelButton : public QPushButton {
  Q_OBJECT
 public:
  StatementExcelButton(const QString& key, Api& api, std::function<boost::json::object()> body,
                       const QString& tooltip = QString(), QWidget* parent = nullptr);
  bool busy() const { return busy_; }
  void run();

 private:
  Api& api_;
  std::function<boost::json::object()> body_;
  bool busy_ = false;
  components::BusyLabel* label_;
};
