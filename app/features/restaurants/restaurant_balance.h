#pragma once
// A restaurant's money at the top of its detail: RestaurantBalanceCard (finance users)
// says who owes whom how much this month and records payments; it polls every 15 s and
// stops polling for good after a 403. The month bounds come from istanbulMonthRange.

#include "core/async.h"

#include <boost/json.hpp>

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QPushButton;
class QStackedWidget;
class Timer;
class Workspace;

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
