/*
 * Decides which orders a centre may dispatch or publish to the courier pool, and ranks and words
 * the route fits of couriers for them. Fits arrive as ready JSON records; validFit tells whether
 * one is usable, and comparePackageFits orders two of them. The ranking and fitLabel share
 * zoneRank, fitDuration and fitDistance, so the figures shown are the ones compared. The carried
 * argument must be the same in both: at 0 the whole package task counts, otherwise what the
 * package adds to the route.
 */
#include "domain/dispatch_rules.h"

#include "core/data.h"
#include "domain/order_sheet.h"
#include "core/record_fields.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace record_fields;
namespace json = boost::json;

namespace dispatch {

bool dispatchOrderEligible(const json::object& order, const QString& centerId) {
  // The fulfilling centre outranks the order's own centre, so an order being fulfilled elsewhere
  // is eligible there and not at the centre that holds it.
  const QString owner =
      present(order, "fulfillingCenterId") ? text(order, "fulfillingCenterId") : text(order, "centerId");
  if (owner != centerId) return false;
  if (present(order, "activeCourierId")) return false;
  // Any value other than null in marketplaceFulfillment is enough to exclude the order, whatever
  // it contains.
  const bool marketplace = !data::member(order, "marketplaceFulfillment").is_null() ||
                           text(order, "marketplaceDeliveryType") == QLatin1String("GO");
  if (marketplace) return false;
  const std::string_view status = code(order, "status");
  // An OFFERED order stays open to dispatch only if it has been published to the pool.
  const bool open =
      status == "CREATED" || status == "SCHEDULED" || (status == "OFFERED" && present(order, "courierPoolPublishedAt"));
  if (!open) return false;
  if (order_sheet::hasActiveReturnFlow(order)) return false;
  if (is(order, "marketplaceSyncStatus", "PROVIDER_STATE_AHEAD")) return false;
  if (const json::value* test = order.if_contains("marketplaceTestPackage");
      test && test->is_bool() && test->get_bool())
    return false;
  // An order with a marketplace provider counts as undecided until its decision reads ACCEPTED,
  // even if no decision is present. This blocks it only while it is CREATED and not yet prepared.
  const bool undecided = is(order, "marketplaceDecision", "PENDING") ||
                         (present(order, "marketplaceProvider") && !is(order, "marketplaceDecision", "ACCEPTED"));
  if (undecided && status == "CREATED" && !present(order, "preparedAt")) return false;
  // Both ends need a resolved address and a readable point; one of the two is not enough.
  for (const char* side : {"pickup", "dropoff"}) {
    const json::object& address = object(order, side);
    if (!is(address, "resolutionStatus", "RESOLVED") || !data::point(data::member(address, "point"))) return false;
  }
  return true;
}

// Looks at the publication state alone and does not repeat the checks of dispatchOrderEligible.
// Either sign of an earlier publication, the time or the shared flag, refuses the order.
bool poolPublishable(const json::object& order) {
  if (present(order, "courierPoolPublishedAt")) return false;
  if (const json::value* shared = order.if_contains("sharedToPool"); shared && shared->is_bool() && shared->get_bool())
    return false;
  return is(order, "status", "CREATED") || is(order, "status", "SCHEDULED");
}

}  // namespace dispatch

namespace dispatch_fit {

namespace {

double num(const json::object& fit, std::string_view key) { return data::number(data::member(fit, key)); }

// Whole minutes rounded up, as text (in floating point: no value overflows).
QString minutesUp(double seconds) { return QString::number(std::ceil(seconds / 60.0) + 0.0, 'f', 0); }

}  // namespace

QString fitId(const QString& courierId, QStringList orderIds) {
  // Sorting makes the id independent of the order of selection: courier "k" with "b" and "a" gives
  // "k:a,b". The list is taken by value, so the caller's copy keeps its order.
  std::sort(orderIds.begin(), orderIds.end());
  return courierId + QLatin1Char(':') + orderIds.join(QLatin1Char(','));
}

bool validFit(const json::object& fit) {
  if (!is(fit, "status", "AVAILABLE")) return false;
  for (const char* key : {"pickupEtaSeconds", "incrementalDurationSeconds", "incrementalDistanceMeters"}) {
    const json::value* v = fit.if_contains(key);
    if (!v || !v->is_number()) return false;
    const double d = v->to_number<double>();
    // Zero is accepted, as for a courier already at the restaurant; negative and non-finite
    // figures are refused.
    if (!std::isfinite(d) || d < 0) return false;
  }
  return true;
}

// Lower is better, and a missing or unknown status ranks last. The result also indexes kZones in
// fitLabel, so a new rank needs a text there.
int zoneRank(const json::object& fit) {
  const std::string_view s = code(object(fit, "zoneFit"), "status");
  if (s == "IN_ZONE") return 0;
  if (s == "WITHIN_OVERFLOW") return 1;
  if (s == "OUTSIDE_PREFERENCE") return 2;
  return 3;
}

bool reliableFit(const json::object& fit) { return is(fit, "quality", "ROUTED_STANDARD_APPROXIMATION"); }

double fitDelivery(const json::object& fit) {
  // The delivery duration is optional; the incremental one stands in for it.
  if (present(fit, "deliveryDurationSeconds")) return num(fit, "deliveryDurationSeconds");
  return num(fit, "incrementalDurationSeconds");
}

double fitDuration(const json::object& fit, int carried) {
  return carried == 0 ? fitDelivery(fit) : num(fit, "incrementalDurationSeconds");
}

double fitDistance(const json::object& fit, int carried) {
  if (carried == 0 && present(fit, "deliveryDistanceMeters")) return num(fit, "deliveryDistanceMeters");
  return num(fit, "incrementalDistanceMeters");
}

// A negative result puts a first. Later keys count only when the earlier ones tie, so a fit in the
// zone taking 1200 s beats one in the overflow area taking 300 s.
int comparePackageFits(const json::object& a, const json::object& b, int carried) {
  const int za = zoneRank(a), zb = zoneRank(b);
  if (za != zb) return za < zb ? -1 : 1;
  // Reliable maps to 0 so that, as with the zones, the smaller number wins.
  const int ra = reliableFit(a) ? 0 : 1, rb = reliableFit(b) ? 0 : 1;
  if (ra != rb) return ra < rb ? -1 : 1;
  const std::array<double, 3> ka{fitDuration(a, carried), fitDistance(a, carried), num(a, "pickupEtaSeconds")};
  const std::array<double, 3> kb{fitDuration(b, carried), fitDistance(b, carried), num(b, "pickupEtaSeconds")};
  for (size_t i = 0; i < ka.size(); ++i) {
    if (ka[i] < kb[i]) return -1;
    if (ka[i] > kb[i]) return 1;
  }
  return 0;
}

QString fitLabel(const json::object* fit, int carried) {
  if (!fit) return QStringLiteral("Rota hesaplanamadı");
  // The tilde marks estimated times; the added-route wording further down carries a plus sign
  // instead.
  const QString sign = is(*fit, "quality", "ESTIMATED_FALLBACK") ? QStringLiteral("~") : QString();
  const QString first =
      QStringLiteral("Restorana ") + sign + minutesUp(num(*fit, "pickupEtaSeconds")) + QStringLiteral(" dk");
  const QString minutes = minutesUp(fitDuration(*fit, carried));
  const QString distance = routeDistance(fitDistance(*fit, carried));
  const QString second = carried == 0
                             ? QStringLiteral("Paket görevi ") + sign + minutes + QStringLiteral(" dk · ") + distance
                             : QStringLiteral("Rotaya +") + minutes + QStringLiteral(" dk · +") + distance;
  static const QString kZones[] = {QStringLiteral("Ana bölgede"), QStringLiteral("Alanın biraz dışında"),
                                   QStringLiteral("Bölge dışında"), QStringLiteral("Bölge belirsiz")};
  return first + QLatin1Char('\n') + second + QStringLiteral(" · ") + kZones[zoneRank(*fit)];
}

QString routeDistance(double metres) {
  // Rounds to tens, so 347 gives "350 m". Adding 0.0 turns a negative zero into a plain one, which
  // would otherwise print as "-0".
  if (metres < 1000) return QString::number(std::round(metres / 10.0) * 10.0 + 0.0, 'f', 0) + QStringLiteral(" m");
  // NaN fails every comparison, so it gets past the test above and has to be caught here.
  if (std::isnan(metres)) return QStringLiteral("NaN km");
  if (std::isinf(metres)) return QStringLiteral("∞ km");
  // Rounding to tenths before splitting lets the carry reach the whole part: 1960 m becomes 20
  // tenths and prints "2,0 km".
  const double tenths = std::round(metres / 100.0);
  const double whole = std::floor(tenths / 10.0);
  return QString::number(whole, 'f', 0) + QLatin1Char(',') + QString::number(tenths - whole * 10.0, 'f', 0) +
         QStringLiteral(" km");
}

QString arrivalLabel(const json::object* arrival, const json::object& order, const QDateTime& now) {
  static const QString kUnknown = QStringLiteral("Tahmini varış --:-- · —");
  // An arrival counts only for the courier now on the order and only on the way to the restaurant.
  if (!arrival || !data::sameId(text(*arrival, "courierId"), text(order, "activeCourierId")) ||
      !is(*arrival, "target", "RESTAURANT"))
    return kUnknown;
  // Tested before the time is read, because an arrived courier needs no etaAt.
  if (is(*arrival, "status", "ARRIVED")) return QStringLiteral("Kurye geldi · 00:00");
  const auto eta = order_sheet::timeOf(*arrival, "etaAt");
  if (!is(*arrival, "status", "AVAILABLE") || !eta) return kUnknown;
  const qint64 ms = *eta - now.toMSecsSinceEpoch();
  // Rounds up to whole seconds, so 1 ms left still shows 1 second, and a time already past shows
  // 00:00.
  const qint64 seconds = ms <= 0 ? 0 : (ms + 999) / 1000;
  QString distance = QStringLiteral("—");
  if (const json::value* d = arrival->if_contains("distanceMeters"); d && d->is_number()) {
    const double m = d->to_number<double>();
    if (std::isfinite(m) && m >= 0) distance = routeDistance(m);
  }
  // Minutes are not carried into hours: 125 s gives "02:05" and 3900 s gives "65:00".
  return QStringLiteral("Tahmini varış %1:%2 · ")
             .arg(seconds / 60, 2, 10, QLatin1Char('0'))
             .arg(seconds % 60, 2, 10, QLatin1Char('0')) +
         distance;
}

}  // namespace dispatch_fit
