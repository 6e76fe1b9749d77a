#pragma once
// The order column beside an order conversation: the order's code, state, restaurant,
// drop-off, courier and amount while it is active, with a button that opens it; an empty
// state once it is finished or gone.

#include <boost/json.hpp>

#include <QString>
#include <QWidget>

#include <functional>

class Workspace;

// The order column beside an order conversation.
class OrderSummary : public QWidget {
  Q_OBJECT
 public:
  OrderSummary(Workspace& workspace, QString orderId, std::function<void(const boost::json::object&)> onSelectOrder,
               QWidget* parent = nullptr);

 private:
  void sync();
  // The order while it is active (none once delivered, cancelled or gone), read in place:
  // the record lasts until the next refresh.
  const boost::json::object* activeOrder() const;
  Workspace& workspace_;
  QString orderId_;
  std::function<void(const boost::json::object&)> onSelectOrder_;
  QWidget* empty_ = nullptr;
  QWidget* body_ = nullptr;
  class Lines;
  Lines* lines_ = nullptr;
};
