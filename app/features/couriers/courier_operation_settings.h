#pragma once
// The courier's performance over a chosen period (CourierPerformanceCard, collapsible in
// the courier detail; it loads while expanded, every 60 s) and the rules that word it:
// the asked range (never more than 400 days), the rows and the duration text.

#include "core/async.h"
#include "domain/history_filters.h"

#include <boost/json.hpp>

#include <QDate>
#include <QFrame>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class EditableSetting;
namespace components {
class Chevron;
}  // namespace components
class InfoSetting;
class QLabel;
class QPushButton;
class SwitchSetting;
class QToolButton;
class QVBoxLayout;
class Timer;
class Workspace;

namespace courier_operation_settings {
// "12 dk", "1 sa 31 dk": minutes rounded half away from zero, a negative count as 0.
QString performanceDuration(double seconds);
// (from, to) of a performance request: the period's bounds, the courier's creation when
// it has no start, never more than 400 days before the end.
std::pair<QString, QString> courierPerformanceRange(HistoryDate period, const QDateTime& now, const QString& createdAt,
                                                    std::optional<QDate> first = {}, std::optional<QDate> last = {});
std::vector<std::pair<QString, QString>> courierPerformanceRows(const boost::json::object& reply, bool money);
// "×1,25" of a finite positive speedFactor of the dispatch settings; none otherwise.
std::optional<QString> courierSpeedFactorText(const std::optional<boost::json::object>& settings);
}  // namespace courier_operation_settings

// The last block of the work settings: automatic offering on or off, the package
// capacity, the return extra (finance users), the learned speed factor and taking an
// online courier offline. The host gives it the courier record, its dispatch settings
// and its save operation at every rebuild.
class CourierOperationSettings : public QWidget {
  Q_OBJECT
 public:
  using Save = std::function<Task<void>(boost::json::object)>;
  CourierOperationSettings(Workspace& workspace, boost::json::object courier,
                           std::optional<boost::json::object> settings, Save save, QWidget* parent = nullptr);
  void setInputs(boost::json::object courier, std::optional<boost::json::object> settings);
  bool automaticShown() const;
  Task<void> setAutomatic(bool on);
  void takeOffline();

 private:
  void sync();
  Workspace& workspace_;
  boost::json::object courier_;
  std::optional<boost::json::object> settings_;
  Save save_;
  std::optional<std::pair<bool, boost::json::value>> pendingAutomatic_;
  bool busy_ = false;
  SwitchSetting* automatic_;
  EditableSetting* capacity_;
  EditableSetting* returnExtra_ = nullptr;
  InfoSetting* speed_;
  QPushButton* offline_;
};

class CourierPerformanceCard : public QFrame {
  Q_OBJECT
 public:
  CourierPerformanceCard(Workspace& workspace, boost::json::object courier, QWidget* parent = nullptr);
  ~CourierPerformanceCard() override;

  void toggle();
  void setPeriod(HistoryDate period, std::optional<std::pair<QDate, QDate>> range = std::nullopt);
  void load();
  bool expanded() const { return expanded_; }
  const std::optional<boost::json::object>& figures() const { return figures_; }

 private:
  void sync();

  Workspace& workspace_;
  boost::json::object courier_;
  bool expanded_ = false;
  HistoryDate period_ = HistoryDate::thisMonth;
  std::optional<std::pair<QDate, QDate>> range_;
  std::optional<boost::json::object> figures_;
  int loads_ = 0;
  Timer* timer_;
  components::Chevron* arrow_;
  QToolButton* periodButton_;
  QWidget* rowsBox_;
  QVBoxLayout* rows_;
  struct PerformanceLine {
    QWidget* widget = nullptr;
    QLabel* label = nullptr;
    QLabel* value = nullptr;
  };
  QList<PerformanceLine> lines_;
};
