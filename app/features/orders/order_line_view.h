#pragma once
// The view of an order's contents: one row per order line (quantity, title, detail lines
// and price), or the order's free description when it has no lines. Shown by the order
// detail; it only shows what it is given.

#include <boost/json.hpp>

#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QVBoxLayout;

// One order line: the prefix and the line's title in bold, each detail on its own line in
// small secondary text (removed ingredients in the danger colour), the price on the right.
// Its labels are kept and take the texts of the line given last.
class OrderLineView : public QWidget {
  Q_OBJECT
 public:
  explicit OrderLineView(QWidget* parent = nullptr);
  void setLine(const boost::json::object& line, const QString& prefix);

 private:
  QLabel* title_ = nullptr;
  QLabel* price_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  std::vector<QLabel*> details_;
};

class OrderContents : public QWidget {
  Q_OBJECT
 public:
  explicit OrderContents(const boost::json::object& order, QWidget* parent = nullptr);
  // Shows another copy of the order. The line views are kept by their place in the order
  // and updated in place; only lines beyond the new count go.
  void setOrder(const boost::json::object& order);

 private:
  void sync();

  boost::json::value items_;
  QString description_;
  QVBoxLayout* layout_ = nullptr;
  QLabel* descriptionLabel_ = nullptr;
  std::vector<OrderLineView*> lines_;
};
