#pragma once
// One slot of a day on the shift plan: hours, fill pill, a line and the courier chips;
// a tap opens the slot.

#include <boost/json.hpp>

#include <QFrame>

#include <functional>

class QLabel;
class ShiftCourierChips;
namespace components {
class StatusPill;
}

// One slot of a day: hours, fill pill, a line, the courier chips.
class ShiftCard : public QFrame {
  Q_OBJECT
 public:
  explicit ShiftCard(std::function<void(const boost::json::object&)> onTap, QWidget* parent = nullptr);
  // The slot lives in the plan given to the grid, which outlives the card's next update.
  void setSlot(const boost::json::object& slot);
  const boost::json::object& slot() const { return *slot_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void(const boost::json::object&)> onTap_;
  const boost::json::object* slot_ = nullptr;
  bool warn_ = false;
  bool cancelled_ = false;
  QLabel* range_;
  components::StatusPill* fill_;
  QLabel* line_;
  ShiftCourierChips* chips_;
};
