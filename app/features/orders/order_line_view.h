#pragma once
// The view of an order's contents: one row per order line (quantity, title, detail lines
// and price), or the order's free description when it has no lines. Shown by the order
// detail; it only shows what it is given.

#include <boost/json.hpp>

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace order_line_view {

// The prefix and the line's title in bold, each detail on its own line in small
// secondary text (removed ingredients in the danger colour).
QWidget* orderLineView(const boost::json::object& line, const QString& prefix, QWidget* parent = nullptr);

}  // namespace order_line_view

class OrderContents : public QWidget {
  Q_OBJECT
 public:
  explicit OrderContents(const boost::json::object& order, QWidget* parent = nullptr);
  // Shows another copy of the order; the rows are rebuilt only when the contents differ.
  void setOrder(const boost::json::object& order);

 private:
  void build();

  boost::json::value items_;
  QString description_;
  QVBoxLayout* layout_ = nullptr;
};
