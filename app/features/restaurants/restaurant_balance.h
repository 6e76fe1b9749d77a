#pragma once
// A restaurant's money at the top of its detail: RestaurantBalanceCard (finance users)
// says who owes whom how much this month and records payments; it polls every 15 s and
// stops polling for good after a 403. The month bounds come from istanbulMonthRange.
// RestaurantPeriodSummary (every user) counts the restaurant's orders of a chosen period
// by asking for lists of one item and reading their totals, and for finance users adds
// the money collected at the door and the service fee; it polls every 30 s.

#include "core/async.h"
#include "domain/history_filters.h"
#include "kit/forms/pickers.h"

#include <boost/json.hpp>

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <array>
#include <utility>

class QLabel;
class QPushButton;
class QStackedWidget;
class Timer;
class Workspace;
namespace restaurant_detail {
class MenuChip;
}

namespace restaurant_detail {
// (from, to): the first and the last millisecond of the Istanbul calendar month of the
// moment, as ISO-8601 UTC texts with milliseconds.
std::pair<QString, QString> istanbulMonthRange(const QDateTime& now);
}  // namespace restaurant_detail

class RestaurantBalanceCard : public QWidget {
  Q_OBJECT
 public:
  RestaurantBalanceCard(Workspace& workspace, const QString& restaurantId, const QString& name, int reloadCounter,
                        std::function<void()> onChanged, QWidget* parent = nullptr);
  // The host's reload counter: a different value loads once.
  void setReloadCounter(int counter);
  Task<void> load();
  void record(bool received);
  void open();

  const std::optional<boost::json::object>& balance() const { return balance_; }
  const std::optional<QString>& error() const { return error_; }
  bool polling() const;
  // What the card says now, one line per part (for tests).
  QString shownText() const;

 private:
  void sync();

  Workspace& workspace_;
  QString id_;
  QString name_;
  int reloadCounter_;
  std::function<void()> onChanged_;
  std::optional<boost::json::object> balance_;
  std::optional<QString> error_;
  bool loading_ = true;
  int requests_ = 0;
  Timer* poll_;

  QPushButton* open_;
  QStackedWidget* stack_;
  QPushButton* retry_;
  QWidget* loader_;
  QLabel* dash_;
  QLabel* sentence_;
  QLabel* due_;
  QWidget* actions_;
};

class RestaurantPeriodSummary : public QWidget {
  Q_OBJECT
 public:
  RestaurantPeriodSummary(Workspace& workspace, const boost::json::object& restaurant, int openCount, int reloadCounter,
                          QWidget* parent = nullptr);
  ~RestaurantPeriodSummary() override;
  // The six request paths of a period: created, cancelled, delivered, delivered in cash,
  // delivered by card, and the balance with the period's breakdown.
  static std::array<QString, 6> paths(const boost::json::object& restaurant, HistoryDate period,
                                      const std::optional<forms::DateRange>& range, const QDateTime& now);
  void setReloadCounter(int counter);
  void setOpenCount(int count);
  void load();
  // Custom asks for the days first; a cancelled picker changes nothing.
  void choose(HistoryDate period);
  // As choose(custom) once the picker answered.
  void chooseDays(const forms::DateRange& range);

  HistoryDate period() const { return period_; }
  const std::optional<forms::DateRange>& range() const { return range_; }
  // The shown value of a tile ("Oluşturulan", "Teslim", "Açık", "İptal") or money row
  // ("Kapıda nakit", "Kapıda kart", "Hizmet bedeli"; empty while the rows are hidden).
  QString shown(const QString& label) const;
  QString chipLabel() const;

 private:
  void apply(const std::array<std::optional<boost::json::value>, 6>& results);
  void clear();
  void sync();

  Workspace& workspace_;
  boost::json::object restaurant_;
  int openCount_;
  int reloadCounter_;
  HistoryDate period_ = HistoryDate::thisMonth;
  std::optional<forms::DateRange> range_;
  std::array<std::optional<qint64>, 5> counts_;
  std::optional<boost::json::object> breakdown_;
  int requests_ = 0;
  Timer* poll_;

  restaurant_detail::MenuChip* chip_;
  QLabel* created_;
  QLabel* delivered_;
  QLabel* open_;
  QLabel* cancelled_;
  QWidget* money_;
  QLabel* cash_;
  QLabel* cashCaption_;
  QLabel* card_;
  QLabel* cardCaption_;
  QLabel* fee_;
};
