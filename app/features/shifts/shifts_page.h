#pragma once
// "Vardiyalar": the shift plan of the selected centre one week at a time, kept fresh by
// a poll and by the live "courier.shift.updated" events; opens the slot, one-off shift
// and shift settings dialogs.

#include "core/async.h"

#include <boost/json.hpp>

#include <QDate>
#include <QFrame>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class Timer;
class Workspace;
namespace components {
class CountBadge;
class ErrorLine;
class FilterTabs;
class InlineBanner;
class StatusDot;
class StatusPill;
}  // namespace components

// The courier lines of a slot card, painted in one widget (a week holds hundreds): a
// status dot, the name and the extension badge; the tooltip names the status.
class ShiftCourierChips : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLineHeight = 18;
  struct Chip {
    QColor dot;
    QString name;
    QString badge;
    QString tip;
    friend bool operator==(const Chip&, const Chip&) = default;
  };
  explicit ShiftCourierChips(QWidget* parent = nullptr);
  void setChips(QList<Chip> chips);
  const QList<Chip>& chips() const { return chips_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;

 private:
  QList<Chip> chips_;
};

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

class ShiftsPage : public QWidget {
  Q_OBJECT
 public:
  ShiftsPage(Workspace& workspace, int initialWeek = 0, QWidget* parent = nullptr);
  ~ShiftsPage() override;

  int week() const { return week_; }
  int requestSerial() const { return requestSerial_; }
  const std::optional<boost::json::object>& plan() const { return plan_; }
  const std::optional<QString>& error() const { return error_; }
  ShiftWeekGrid* grid() const { return grid_; }

  Task<std::optional<boost::json::object>> load();
  void showWeek(int week);
  void replaceSlot(const boost::json::object& slot);
  void openSlot(const boost::json::object& slot);
  void addOneOff();
  void openSettings();
  // Shows a plan as a load does (also the benchmark's entry).
  void applyPlan(boost::json::object plan);

 private:
  void sync();
  Workspace& workspace_;
  int week_;
  int requestSerial_ = 0;
  std::optional<boost::json::object> plan_;
  std::optional<QString> error_;
  Timer* eventTimer_;
  Timer* pollTimer_;
  components::FilterTabs* tabs_;
  QLabel* weekLabel_;
  QWidget* pending_;
  components::CountBadge* pendingBadge_;
  QLabel* onBreak_;
  QLabel* reservations_;
  components::InlineBanner* disabled_;
  QStackedLayout* body_;
  QWidget* loading_;
  components::ErrorLine* errorLine_;
  QScrollArea* gridScroll_;
  ShiftWeekGrid* grid_;
};
