#pragma once
// The order screens the shell places: the orders page, the past-orders page and the
// detail of one order.

#include <boost/json.hpp>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "features/orders/order_detail.h"

class OrderPanel;
class Workspace;
class QLabel;
class PanelHeader;
namespace components {
class InfoLine;
}

using OrderOpener = std::function<void(const boost::json::object&)>;

// The orders page "Siparişler" over a long-lived order panel, marked active while shown.
class OrdersView : public QWidget {
  Q_OBJECT
 public:
  OrdersView(Workspace& workspace, OrderPanel& panel, OrderOpener onOrder, std::function<void()> onHistory,
             QWidget* parent = nullptr);
  ~OrdersView() override;
  void setPanel(OrderPanel& panel);
  OrderPanel& panel() const { return *panel_; }

 protected:
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  Workspace& workspace_;
  QPointer<OrderPanel> panel_;
  OrderOpener onOrder_;
  std::function<void()> onHistory_;
};

// The past-orders page with its back button "Geri".
class OrderHistoryView : public QWidget {
  Q_OBJECT
 public:
  OrderHistoryView(Workspace& workspace, OrderOpener onOrder, QString selectedId, std::function<void()> onBack,
                   QWidget* parent = nullptr);
  void setSelectedId(const QString& id) { selectedId_ = id; }
  const QString& selectedId() const { return selectedId_; }

 private:
  Workspace& workspace_;
  OrderOpener onOrder_;
  QString selectedId_;
  std::function<void()> onBack_;
};
