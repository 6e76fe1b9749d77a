/*
 * Reads a center's test-courier view from JSON and turns the scenario form's texts into a request
 * body. testCourierLimitsOf comes first, since its map feeds the room, maximum and input
 * functions. Form texts are checked by testScenarioInput, and scenarioBody adds the map points
 * that fitPoints keeps in step with the typed counts. These functions keep no state between calls;
 * TestScenarioPoll does, holding one timer while the view's scenario runs and calling the load
 * callback on its ticks.
 */
#include "features/couriers/test_couriers.h"

#include "core/api.h"
#include "features/zones/test_points.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

namespace test_couriers {

namespace {

const std::vector<std::pair<QString, std::int64_t>>& defaults() {
  static const std::vector<std::pair<QString, std::int64_t>> d{
      {QStringLiteral("couriers"), 20},    {QStringLiteral("orders"), 50},      {QStringLiteral("durationMinutes"), 60},
      {QStringLiteral("restaurants"), 20}, {QStringLiteral("addCouriers"), 20}, {QStringLiteral("activeCouriers"), 20}};
  return d;
}

// Accepts plain digits with surrounding blanks; a sign, a decimal point or an empty text gives
// none. Beyond 15 characters the result is the largest int64 instead of a failed parse, so an
// overlong number still compares as above the limit. Leading zeros count towards the 15.
std::optional<std::int64_t> digitsValue(const QString& text) {
  static const QRegularExpression re(QStringLiteral("^[0-9]+$"));
  const QString t = text.trimmed();
  if (!re.match(t).hasMatch()) return std::nullopt;
  if (t.size() > 15) return std::numeric_limits<std::int64_t>::max();
  return t.toLongLong();
}

std::int64_t intOr0(const QString& text) { return digitsValue(text).value_or(0); }

QString textOf(const std::map<QString, QString>& texts, const QString& key) {
  const auto it = texts.find(key);
  return it == texts.end() ? QString() : it->second;
}

// Tries the ISO form with milliseconds, then the one without; empty or unparsable text gives none.
std::optional<QDateTime> instant(const json::value& v) {
  const QString t = data::textOf(v).trimmed();
  if (t.isEmpty()) return std::nullopt;
  QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!d.isValid()) d = QDateTime::fromString(t, Qt::ISODate);
  if (!d.isValid()) return std::nullopt;
  return d;
}

json::array pointsJson(const std::vector<data::Point>& points) {
  json::array out;
  for (const auto& p : points) out.push_back(data::pointJson(p));
  return out;
}

}  // namespace

// Each default is stored before the view is consulted, so the result holds every known key and the
// at() calls below cannot throw on it. A value that is missing or not a number leaves the default;
// a fraction is cut, so 12.9 becomes 12.
Limits testCourierLimitsOf(const std::optional<json::object>& view) {
  Limits limits;
  const json::value none;
  const json::value& given = view ? data::member(*view, "limits") : none;
  for (const auto& [key, value] : defaults()) {
    limits[key] = value;
    const QByteArray k = key.toUtf8();
    const auto& v = data::member(given, std::string_view(k.constData(), static_cast<std::size_t>(k.size())));
    if (v.is_int64()) limits[key] = v.get_int64();
    else if (v.is_uint64()) limits[key] = static_cast<std::int64_t>(std::min<std::uint64_t>(v.get_uint64(), INT64_MAX));
    else if (v.is_double() && std::isfinite(v.get_double())) limits[key] = static_cast<std::int64_t>(std::trunc(v.get_double()));
  }
  return limits;
}

// The free active places, capped by how many may be added at once. With both limits at 20 and 15
// couriers present the room is 5; with 25 present the difference is -5 and the result 0.
std::int64_t testCourierAddRoom(const std::optional<json::object>& view, const Limits& limits) {
  const std::int64_t existing = view ? static_cast<std::int64_t>(data::rows(data::member(*view, "couriers")).size()) : 0;
  return std::max<std::int64_t>(0, std::min(limits.at(QStringLiteral("activeCouriers")) - existing, limits.at(QStringLiteral("addCouriers"))));
}

bool testViewAvailable(const std::optional<json::object>& view) {
  if (!view) return false;
  const auto& v = data::member(*view, "available");
  return v.is_bool() && v.get_bool();
}

std::int64_t testRestaurantCountOf(const std::optional<json::object>& view) {
  if (!view) return 0;
  const auto& v = data::member(*view, "testRestaurantCount");
  if (!v.is_number()) return 0;
  const double n = data::number(v);
  // The 1e15 cap keeps the cast within int64; zero, negative and non-finite counts become 0.
  return std::isfinite(n) && n > 0 ? static_cast<std::int64_t>(std::min(std::trunc(n), 1e15)) : 0;
}

json::array testRestaurantsOf(const std::optional<json::object>& view) {
  return view ? data::rows(data::member(*view, "testRestaurants")) : json::array{};
}

json::array testCouriersOf(const std::optional<json::object>& view) {
  return view ? data::rows(data::member(*view, "couriers")) : json::array{};
}

// Takes the larger of the reported count and the listed rows, so that neither a short list nor a
// missing count understates the total. A count of 12 with 10 rows gives 12, which leaves room for
// 8 under a limit of 20.
std::int64_t testRestaurantTotal(const std::optional<json::object>& view) {
  return std::max(testRestaurantCountOf(view), static_cast<std::int64_t>(testRestaurantsOf(view).size()));
}

std::int64_t testRestaurantRoom(const std::optional<json::object>& view, const Limits& limits) {
  return std::max<std::int64_t>(0, limits.at(QStringLiteral("restaurants")) - testRestaurantTotal(view));
}

// Accepts the count as a number or as numeric text and cuts fractions: 2.7 reads "2 paket", while
// 0.7, a negative or an unreadable value reads "Boşta".
QString testCourierLoadText(const json::object& courier) {
  const auto& v = data::member(courier, "activePackageCount");
  std::int64_t n = 0;
  if (v.is_number()) {
    const double d = data::number(v);
    n = std::isfinite(d) && d >= 1 ? static_cast<std::int64_t>(std::min(std::trunc(d), 1e15)) : 0;
  } else if (v.is_string()) {
    bool ok = false;
    const double d = data::textOf(v).trimmed().toDouble(&ok);
    n = ok && std::isfinite(d) && d >= 1 ? static_cast<std::int64_t>(std::min(std::trunc(d), 1e15)) : 0;
  }
  return n < 1 ? QStringLiteral("Boşta") : QString::number(n) + QStringLiteral(" paket");
}

QString testRestaurantsConfirmTitle(std::int64_t count) { return QString::number(count) + QStringLiteral(" test restoranı silinsin mi?"); }

const std::vector<ScenarioField>& testScenarioFields() {
  static const std::vector<ScenarioField> fields{
      {QStringLiteral("couriers"), QStringLiteral("Kurye"), QStringLiteral("10"), 250, false},
      {QStringLiteral("restaurants"), QStringLiteral("Restoran"), QString(), 200, true},
      {QStringLiteral("orders"), QStringLiteral("Sipariş"), QStringLiteral("45"), 1000, false},
      {QStringLiteral("durationMinutes"), QStringLiteral("Süre (dk)"), QStringLiteral("30"), 180, false}};
  return fields;
}

// The stricter of the form's own bound and the view's limit: couriers allow 250 here, but a limit
// of 20 wins. An unknown key gives 0, which no accepted value can satisfy.
std::int64_t testScenarioMax(const QString& key, const Limits& limits) {
  for (const auto& f : testScenarioFields()) {
    if (f.key != key) continue;
    const auto it = limits.find(key);
    return it == limits.end() ? f.upper : std::min(f.upper, it->second);
  }
  return 0;
}

// All or nothing: one field that is unreadable, below 1 or above its maximum rejects the whole
// input. A blank optional field is left out of the object instead of being sent as 0.
std::optional<json::object> testScenarioInput(const std::map<QString, QString>& texts, const Limits& limits) {
  json::object out;
  for (const auto& f : testScenarioFields()) {
    const QString text = textOf(texts, f.key);
    if (f.optional && text.trimmed().isEmpty()) continue;
    const auto v = digitsValue(text);
    if (!v || *v < 1 || *v > testScenarioMax(f.key, limits)) return std::nullopt;
    const QByteArray k = f.key.toUtf8();
    out[std::string_view(k.constData(), static_cast<std::size_t>(k.size()))] = *v;
  }
  return out;
}

// The typed number is the wanted total, not an increment: 10 typed with 4 present means 6 to add.
// Unreadable text counts as 0, and a total below the present number adds none.
std::int64_t couriersToAdd(const QString& couriersText, const std::optional<json::object>& view) {
  const std::int64_t existing = view ? static_cast<std::int64_t>(data::rows(data::member(*view, "couriers")).size()) : 0;
  return std::max<std::int64_t>(0, intOr0(couriersText) - existing);
}

// Replaces a number above max with max and puts the cursor at its end: with max 50, "500" becomes
// "50". Empty or non-digit text passes unchanged, so testScenarioInput still has to reject it.
TestLimitFormatter::Edit TestLimitFormatter::formatEditUpdate(const QString&, const QString& newText, int newCursor) const {
  const auto v = digitsValue(newText);
  if (!v || *v <= max) return {newText, newCursor};
  const QString text = QString::number(max);
  return {text, static_cast<int>(text.size())};
}

// Resizes only the point lists that already exist. Drop-offs stay untouched while the orders text
// is blank or zero, so clearing the field to retype it does not lose them; courier starts follow
// couriersToAdd even down to 0. The 100000 cap comes before the cast because digitsValue can
// return a number too large for int.
void fitPoints(ScenarioPoints& points, const std::map<QString, QString>& texts, const std::optional<json::object>& view,
               const json::array& coverage) {
  if (points.dropoffs) {
    const auto orders = digitsValue(textOf(texts, QStringLiteral("orders")));
    if (orders && *orders > 0)
      points.dropoffs = test_points::resizeTestPoints(*points.dropoffs, static_cast<int>(std::min<std::int64_t>(*orders, 100000)), coverage);
  }
  if (points.courierStarts) {
    const auto n = couriersToAdd(textOf(texts, QStringLiteral("couriers")), view);
    points.courierStarts = test_points::resizeTestPoints(*points.courierStarts, static_cast<int>(std::min<std::int64_t>(n, 100000)), coverage);
  }
}

// Points are attached only when their number matches exactly, otherwise the body goes out without
// them. For 10 couriers with 4 present, courierStartPoints needs 6 entries, not 10. Calling
// fitPoints after a text or view change keeps the lists matching.
std::optional<json::object> scenarioBody(const std::map<QString, QString>& texts, const Limits& limits,
                                         const ScenarioPoints& points, const std::optional<json::object>& view) {
  auto body = testScenarioInput(texts, limits);
  if (!body) return std::nullopt;
  const std::int64_t orders = data::integer(data::member(*body, "orders"));
  if (points.dropoffs && static_cast<std::int64_t>(points.dropoffs->size()) == orders) (*body)["dropoffPoints"] = pointsJson(*points.dropoffs);
  const std::int64_t add = couriersToAdd(textOf(texts, QStringLiteral("couriers")), view);
  if (points.courierStarts && add > 0 && static_cast<std::int64_t>(points.courierStarts->size()) == add)
    (*body)["courierStartPoints"] = pointsJson(*points.courierStarts);
  return body;
}

std::optional<json::object> testScenarioOf(const std::optional<json::object>& view) {
  if (!view) return std::nullopt;
  const auto& s = data::member(*view, "scenario");
  if (!s.is_object()) return std::nullopt;
  return s.get_object();
}

// Failed orders count as handled: 40 created and 5 failed out of 45 ends the run. An unfinished
// scenario still counts as running for 60 seconds past endsAt, and without a readable endsAt it
// never does.
bool testScenarioRunning(const std::optional<json::object>& scenario, const QDateTime& now) {
  if (!scenario) return false;
  const std::int64_t done = data::integer(data::member(*scenario, "created")) + data::integer(data::member(*scenario, "failed"));
  if (done >= data::integer(data::member(*scenario, "total"))) return false;
  const auto ends = instant(data::member(*scenario, "endsAt"));
  return ends && now < ends->addSecs(60);
}

QString testScenarioProgressText(const json::object& scenario) {
  QString text = QStringLiteral("Siparişler: %1/%2").arg(data::integer(data::member(scenario, "created"))).arg(data::integer(data::member(scenario, "total")));
  const std::int64_t failed = data::integer(data::member(scenario, "failed"));
  if (failed >= 1) text += QStringLiteral(" · başarısız: %1").arg(failed);
  return text;
}

QString testScenarioEndText(const json::object& scenario) {
  const auto ends = instant(data::member(scenario, "endsAt"));
  if (!ends) return QStringLiteral("Bitiş: —");
  const QTimeZone zone("Europe/Istanbul");
  // Turkey keeps UTC+3 all year, so the fixed offset gives the same hour when the time zone
  // database lacks the zone.
  const QDateTime local = zone.isValid() ? ends->toTimeZone(zone) : ends->toOffsetFromUtc(3 * 3600);
  return QStringLiteral("Bitiş: ") + QLocale(QLocale::Turkish, QLocale::Turkey).toString(local, QStringLiteral("HH:mm"));
}

QString testScenarioPath(const QString& centerId) { return api::path(QStringLiteral("centers"), centerId, QStringLiteral("test-scenario")); }
QString testCouriersPath(const QString& centerId) { return api::path(QStringLiteral("centers"), centerId, QStringLiteral("test-couriers")); }
QString testRestaurantsRemovePath(const QString& centerId) {
  return api::path(QStringLiteral("centers"), centerId, QStringLiteral("test-restaurants"), QStringLiteral("remove"));
}

}  // namespace test_couriers

TestScenarioPoll::TestScenarioPoll(Clock& clock, std::function<void()> load, QObject* parent)
    : QObject(parent), clock_(clock), load_(std::move(load)) {}

bool TestScenarioPoll::active() const { return timer_ && timer_->isActive(); }

// Call it with each newly loaded view, because nothing else here stops the timer. While the
// scenario keeps running the existing timer is left alone, so repeated calls do not restart its
// interval.
void TestScenarioPoll::schedule(const std::optional<boost::json::object>& view) {
  const bool running = test_couriers::testScenarioRunning(test_couriers::testScenarioOf(view), clock_.now());
  if (running && !timer_) {
    timer_ = new Timer(clock_, this);
    timer_->setInterval(5000);
    connect(timer_, &Timer::timeout, this, [this] {
      if (load_) load_();
    });
    timer_->start();
  } else if (!running && timer_) {
    timer_->stop();
    // Deletion is deferred because this call may come from within the timer's own timeout, through
    // load_. Clearing the pointer lets a later scenario create a new timer.
    timer_->deleteLater();
    timer_ = nullptr;
  }
}
