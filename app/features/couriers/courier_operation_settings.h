#pragma once
// The courier's performance over a chosen period (CourierPerformanceCard, collapsible in
// the courier detail; it loads while expanded, every 60 s) and the rules that word it:
// the asked range (never more than 400 days), the rows and the duration text.

#include "features/orders/history_filters.h"

#include <boost/json.hpp>

#include <QDate>
#include <QFrame>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class QLabel;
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
}  // namespace courier_operation_settings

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
  QLabel* arrow_;
  QToolButton* periodButton_;
  QWidget* rowsBox_;
  QVBoxLayout* rows_;
};
