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
class ShiftWeekGrid;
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
