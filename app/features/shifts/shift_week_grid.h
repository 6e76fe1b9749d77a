#pragma once
// The seven day columns of a week on the shift plan; applying a plan updates the slot
// cards in place.

#include <boost/json.hpp>

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;
class ShiftCard;

// The seven day columns of a week. Applying a plan updates the cards in place.
class ShiftWeekGrid : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMinWidth = 1176;
  explicit ShiftWeekGrid(std::function<void(const boost::json::object&)> onOpen, QWidget* parent = nullptr);
  // Shows a plan; the plan must stay alive and unchanged until the next apply.
  void apply(const boost::json::object& plan, QDate weekStart, QDate today);
  ShiftCard* card(const QString& slotId) const;
  int cardCount() const;

 private:
  struct Column {
    QWidget* header;
    QLabel* weekday;
    QLabel* dayMonth;
    QLabel* empty;
    QVBoxLayout* cards;
    QList<ShiftCard*> views;
  };
  std::function<void(const boost::json::object&)> onOpen_;
  QList<Column> columns_;
};
