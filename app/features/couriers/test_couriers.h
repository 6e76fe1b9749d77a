#pragma once
// The rules of the test-courier simulator: the centre's limits, the scenario inputs and
// their bounds, the scenario body with its points kept in step, the progress texts and
// the 5-second poll that runs only while a scenario runs.

#include "core/clock.h"
#include "core/data.h"

#include <boost/json.hpp>

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace test_couriers {

namespace json = boost::json;

// couriers, orders, durationMinutes, restaurants, addCouriers, activeCouriers.
using Limits = std::map<QString, std::int64_t>;

Limits testCourierLimitsOf(const std::optional<json::object>& view);
// The room to add couriers: min(activeCouriers − existing, addCouriers), at least 0.
std::int64_t testCourierAddRoom(const std::optional<json::object>& view, const Limits& limits);

// Only the value true opens the simulator; a missing or other value keeps it closed.
bool testViewAvailable(const std::optional<json::object>& view);
// The view's testRestaurantCount when it is a number above 0 (truncated), else 0.
std::int64_t testRestaurantCountOf(const std::optional<json::object>& view);
// The rows of the view's testRestaurants (empty without a view).
json::array testRestaurantsOf(const std::optional<json::object>& view);
// The rows of the view's couriers (empty without a view).
json::array testCouriersOf(const std::optional<json::object>& view);
// The larger of the stated count and the listed rows.
std::int64_t testRestaurantTotal(const std::optional<json::object>& view);
// Restaurants that may still be added: the restaurants limit less the total, at least 0.
std::int64_t testRestaurantRoom(const std::optional<json::object>& view, const Limits& limits);
// "Boşta" while a courier carries nothing (or the count is unreadable), else "{n} paket".
QString testCourierLoadText(const json::object& courier);
QString testRestaurantsConfirmTitle(std::int64_t count);

struct ScenarioField {
  QString key;
  QString label;
  QString initial;
  std::int64_t upper;
  bool optional;
};
const std::vector<ScenarioField>& testScenarioFields();
std::int64_t testScenarioMax(const QString& key, const Limits& limits);
// The four inputs validated; none when any field not left out is invalid.
std::optional<json::object> testScenarioInput(const std::map<QString, QString>& texts, const Limits& limits);
// Couriers the scenario adds: the couriers input less the existing test couriers.
std::int64_t couriersToAdd(const QString& couriersText, const std::optional<json::object>& view);

// What a limited field shows after an edit: the new text, or the maximum when the new
// text is a number above it (with the cursor after its last digit).
struct TestLimitFormatter {
  std::int64_t max;
  struct Edit {
    QString text;
    int cursor;
  };
  Edit formatEditUpdate(const QString& oldText, const QString& newText, int newCursor) const;
};

// The points of the scenario as the inputs and the view ask: drop-offs follow the orders
// input, courier starts the couriers to add. Missing points are new random points of the
// main area's coverage.
struct ScenarioPoints {
  std::optional<std::vector<data::Point>> dropoffs;
  std::optional<std::vector<data::Point>> courierStarts;
};
void fitPoints(ScenarioPoints& points, const std::map<QString, QString>& texts, const std::optional<json::object>& view,
               const json::array& coverage);
std::optional<json::object> scenarioBody(const std::map<QString, QString>& texts, const Limits& limits,
                                         const ScenarioPoints& points, const std::optional<json::object>& view);

std::optional<json::object> testScenarioOf(const std::optional<json::object>& view);
bool testScenarioRunning(const std::optional<json::object>& scenario, const QDateTime& now);
QString testScenarioProgressText(const json::object& scenario);
QString testScenarioEndText(const json::object& scenario);
QString testScenarioPath(const QString& centerId);
QString testCouriersPath(const QString& centerId);
QString testRestaurantsRemovePath(const QString& centerId);

}  // namespace test_couriers

// The simulator's poll: every 5 s while the scenario of the last view runs, on the
// injected clock; schedule() after every load, removal and start.
class TestScenarioPoll : public QObject {
  Q_OBJECT
 public:
  TestScenarioPoll(Clock& clock, std::function<void()> load, QObject* parent = nullptr);
  void schedule(const std::optional<boost::json::object>& view);
  bool active() const;

 private:
  Clock& clock_;
  std::function<void()> load_;
  Timer* timer_ = nullptr;
};
