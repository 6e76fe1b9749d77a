/*
 * Picks, orders, searches and filters restaurant records for a settings list, and sums up the
 * settings of many restaurants for bulk editing. buildAllRestaurantsView runs the list path: drop
 * archived records and sort, match the query, count the couriers that closed each restaurant, then
 * apply the filters with that count. bulkValues takes a set of targets and works out, per setting,
 * either the value they share or the centre's default, plus the labels to show. Both work on JSON
 * records passed in and keep nothing between calls; the filter table is built once and only read
 * afterwards. Ordering rests on a Turkish text comparison that reads runs of digits as numbers.
 */
#include "features/restaurants/all_restaurants.h"

#include "core/contracts.h"
#include "core/data.h"
#include "kit/forms/all_settings.h"
#include "features/dispatch/h3_dispatch_settings.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <set>

namespace all_restaurants {

namespace {

// Position in this string is the sort order, so ç comes between c and d, and ı before i. It holds
// lower case only; text must go through _turkishLower before it is ranked.
const QString kAlphabet = QStringLiteral("abcçdefgğhıijklmnoöpqrsştuüvwxyz");

// Letters of the alphabet start at 65536, above any single QChar code unit, so spaces, digits,
// punctuation and letters not listed sort before them. For example '9' ranks 57 and ç ranks 65539.
int rankOf(QChar c) {
  const int i = kAlphabet.indexOf(c);
  return i >= 0 ? 65536 + i : c.unicode();
}

// ASCII digits only, unlike QChar::isDigit, because compareRuns relies on the code units 0 to 9
// being in numeric order.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Compares two runs of digits as whole numbers of any length.
int compareRuns(QStringView a, QStringView b) {
  while (a.size() > 1 && a.front() == QLatin1Char('0')) a = a.mid(1);
  while (b.size() > 1 && b.front() == QLatin1Char('0')) b = b.mid(1);
  // With leading zeros gone, the longer run is the larger number. The runs are not converted to an
  // integer, so a long one cannot overflow. One digit is always kept, so "000" becomes "0".
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // Equal lengths: the first differing digit decides, as in 129 against 135, where 2 is below 3.
  for (qsizetype i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return a[i].unicode() - b[i].unicode();
  // Runs that differ only in leading zeros count as equal, so "007" and "7" give 0.
  return 0;
}

// Any value that is not a JSON boolean, such as a number or the text "true", gives whenMissing
// just as an absent one does.
bool flag(const json::object& o, std::string_view key, bool whenMissing) {
  const auto& v = data::member(o, key);
  if (!v.is_bool()) return whenMissing;
  return v.get_bool();
}

}  // namespace

// Lower-cases by Turkish rules and folds the circumflex vowels, so that names differing only in
// these compare equal. "KÂĞIT" becomes "kağıt".
QString _turkishLower(const QString& text) {
  QString t = text;
  t.replace(QChar(0x0130), QLatin1Char('i'));
  t.replace(QLatin1Char('I'), QChar(0x0131));
  t = t.toLower();
  // Done after toLower so that the capitals Â, Î and Û, by now lower case, are caught by the same
  // three replacements.
  t.replace(QChar(0x00E2), QLatin1Char('a'));
  t.replace(QChar(0x00EE), QLatin1Char('i'));
  t.replace(QChar(0x00FB), QLatin1Char('u'));
  return t;
}

namespace {

// compareTurkish of two texts already trimmed and folded.
int compareFolded(const QString& x, const QString& y) {
  // Two positions are needed because equal numbers may have different lengths: after "07" against
  // "7", i has moved by two and j by one.
  qsizetype i = 0, j = 0;
  while (i < x.size() && j < y.size()) {
    // Only digit against digit is read as a number, which puts "Şube 2" before "Şube 10". A digit
    // against a letter falls through to rankOf, where the digit is lower.
    if (isDigit(x[i]) && isDigit(y[j])) {
      qsizetype ei = i, ej = j;
      while (ei < x.size() && isDigit(x[ei])) ++ei;
      while (ej < y.size() && isDigit(y[ej])) ++ej;
      const int c = compareRuns(QStringView(x).mid(i, ei - i), QStringView(y).mid(j, ej - j));
      if (c != 0) return c;
      i = ei;
      j = ej;
      continue;
    }
    const int d = rankOf(x[i]) - rankOf(y[j]);
    if (d != 0) return d;
    ++i;
    ++j;
  }
  // At least one text is used up here. What is left of the other decides, so a prefix sorts before
  // the longer text and two texts with nothing left are equal.
  return static_cast<int>((x.size() - i) - (y.size() - j));
}

}  // namespace

int compareTurkish(const QString& a, const QString& b) { return compareFolded(_turkishLower(a.trimmed()), _turkishLower(b.trimmed())); }

// Returns copies of the records that are not archived: real restaurants first, simulated ones
// last, each group by name.
QList<json::object> allRestaurantsTargets(const std::vector<json::object>& restaurants) {
  // Holds the sort keys so that each name is folded once instead of at every comparison. The
  // record pointer refers into the caller's vector, which must stay unchanged until the copies are
  // made.
  struct Keyed {
    const json::object* record;
    bool test;
    QString name;
    QString id;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(restaurants.size());
  for (const auto& r : restaurants) {
    if (data::textOf(data::member(r, "status")) == QLatin1String("ARCHIVED")) continue;
    keyed.push_back({&r, flag(r, "simulated", false), _turkishLower(data::textOf(data::member(r, "name")).trimmed()),
                     data::textOf(data::member(r, "id"))});
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.test != b.test) return !a.test;
    const int c = compareFolded(a.name, b.name);
    if (c != 0) return c < 0;
    // Names can compare equal without being identical, and std::sort does not keep the input order
    // of equals. The id makes the order the same on each call.
    return a.id < b.id;
  });
  QList<json::object> out;
  out.reserve(static_cast<qsizetype>(keyed.size()));
  for (const auto& k : keyed) out.append(*k.record);
  return out;
}

// The query and the record text pass through the same searchKey, so they are compared in one form.
// The query must occur as one piece in name, phone and pickup address joined together; a blank
// query matches all records.
bool matches(const json::object& restaurant, const QString& query) {
  const QString q = data::searchKey(query.trimmed());
  if (q.isEmpty()) return true;
  const QString text = data::textOf(data::member(restaurant, "name")) + QLatin1Char(' ') +
                       data::textOf(data::member(restaurant, "phone")) + QLatin1Char(' ') +
                       data::textOf(data::member(data::member(restaurant, "pickupAddress"), "fullText"));
  return data::searchKey(text).contains(q);
}

// True when the restaurant charges exactly the centre's fee: the same flat amount and the same
// distance bands. If the defaults state no flat fee, the built-in contract constant stands in for
// it.
bool restaurantFeeIsCenter(const json::object& restaurant, const json::object& defaults) {
  const auto& fee = data::member(defaults, "deliveryFeeKurus");
  const kurus::Amount centerFee = fee.is_null() ? kurus::Amount(Contracts::constant()) : kurus::of(fee);
  const kurus::Amount own = kurus::of(data::member(restaurant, "deliveryFeeKurus"));
  // A fee that cannot be read is the same as no other, never taken for 0.
  if (!own || !centerFee || *own != *centerFee) return false;
  // The bands are compared as serialized text, so their order, the order of keys inside a band and
  // the way a number is stored all count as differences.
  return json::serialize(data::rows(data::member(restaurant, "deliveryFeeDistanceBands"))) ==
         json::serialize(data::rows(data::member(defaults, "deliveryFeeDistanceBands")));
}

// The courier's own list wins whenever it is an array, even an empty one; the dispatch overrides
// are read only when it is not. Ids are returned as stored, duplicates included.
QStringList courierBlockedRestaurantIds(const json::object& courier) {
  json::value list = data::member(courier, "blockedRestaurantIds");
  if (!list.is_array()) list = data::member(data::member(data::member(courier, "dispatchSettings"), "overrides"), "blockedRestaurantIds");
  QStringList ids;
  if (list.is_array())
    for (const auto& v : list.get_array()) ids << data::textOf(v);
  return ids;
}

// Counts active couriers only. A courier that lists the restaurant twice still counts once,
// because contains asks only whether the id is there.
int restaurantBlockedCourierCount(const QString& restaurantId, const std::vector<json::object>& couriers) {
  int n = 0;
  for (const auto& c : couriers)
    if (data::textOf(data::member(c, "status")) == QLatin1String("ACTIVE") && courierBlockedRestaurantIds(c).contains(restaurantId)) ++n;
  return n;
}

// One entry per filter: key, label, choices, and a test that gets the record and the chosen value.
// The list is built on the first call, and callers share it by reference.
const QList<RestaurantFilter>& restaurantSettingsFilters() {
  using namespace settings_list_filters;
  static const QList<RestaurantFilter> filters = [] {
    const QList<QPair<QString, QString>> onOff{{QStringLiteral("on"), QStringLiteral("Açık")}, {QStringLiteral("off"), QStringLiteral("Kapalı")}};
    const QList<QPair<QString, QString>> own{{QStringLiteral("center"), QStringLiteral("Merkez Değeri")}, {QStringLiteral("own"), QStringLiteral("Özel Değer")}};
    const QList<QPair<QString, QString>> has{{QStringLiteral("yes"), QStringLiteral("Var")}, {QStringLiteral("no"), QStringLiteral("Yok")}};
    QList<RestaurantFilter> f;
    f.append({QStringLiteral("status"), QStringLiteral("Durum"),
              {{QStringLiteral("ACTIVE"), QStringLiteral("Aktif")}, {QStringLiteral("SUSPENDED"), QStringLiteral("Pasif")}, {QStringLiteral("PENDING"), QStringLiteral("Onay Bekliyor")}},
              [](const json::object& r, const QString& v, const RestaurantFilterExtra&) {
                // A record without a status is filtered as ACTIVE.
                return data::textOf(data::member(r, "status"), QStringLiteral("ACTIVE")) == v;
              }});
    f.append({QStringLiteral("automatic"), QStringLiteral("Otomatik Gönderim"), onOff,
              [](const json::object& r, const QString& v, const RestaurantFilterExtra&) {
                const auto& e = data::member(r, "automaticOfferEnabled");
                // Only an explicit false is off; a missing value counts as on. The switch below it
                // works the other way round and is off unless it is true.
                return onOffMatches(!(e.is_bool() && !e.get_bool()), v);
              }});
    f.append({QStringLiteral("return"), QStringLiteral("Restorana Dönsün"), onOff,
              [](const json::object& r, const QString& v, const RestaurantFilterExtra&) {
                return onOffMatches(flag(r, "returnUndeliverableToRestaurant", false), v);
              }});
    f.append({QStringLiteral("fee"), QStringLiteral("Hizmet Bedeli"), own,
              [](const json::object& r, const QString& v, const RestaurantFilterExtra& x) { return ownMatches(!restaurantFeeIsCenter(r, x.defaults), v); }});
    f.append({QStringLiteral("return-extra"), QStringLiteral("İade Bedeli"), own,
              [](const json::object& r, const QString& v, const RestaurantFilterExtra& x) {
                // An extra fee that cannot be read equals nothing, not even another one.
                const kurus::Amount extra = all_settings::returnServiceExtraKurus(data::member(r, "returnPricing"));
                const kurus::Amount centre = kurus::of(data::member(x.defaults, "returnServiceExtraKurus"));
                return ownMatches(!extra || !centre || *extra != *centre, v);
              }});
    f.append({QStringLiteral("preparation"), QStringLiteral("Hazırlığa Ekle"), own,
              [](const json::object& r, const QString& v, const RestaurantFilterExtra& x) {
                return ownMatches(data::integer(data::member(r, "centerPreparationExtraMinutes")) !=
                                      data::integer(data::member(x.defaults, "centerPreparationExtraMinutes")),
                                  v);
              }});
    f.append({QStringLiteral("group"), QStringLiteral("Paket Birleştirme"), own,
              [](const json::object& r, const QString& v, const RestaurantFilterExtra&) {
                const auto& g = data::member(r, "h3GroupMaxExtraSeconds");
                // Any number counts as an own value, even one equal to the centre's, whereas the
                // fee filters compare amounts.
                return ownMatches(g.is_number(), v);
              }});
    f.append({QStringLiteral("note"), QStringLiteral("Operasyon Notu"), has,
              [](const json::object& r, const QString& v, const RestaurantFilterExtra&) {
                return hasMatches(!data::textOf(data::member(r, "operationNote")).isEmpty(), v);
              }});
    f.append({QStringLiteral("couriers"), QStringLiteral("Kapatan Kurye"), has,
              [](const json::object& r, const QString& v, const RestaurantFilterExtra& x) {
                static const std::vector<json::object> none;
                const QString id = data::textOf(data::member(r, "id"));
                // Uses the ready-made counts when they are given, where an absent id yields 0;
                // otherwise it walks all couriers for this one record.
                const int n = x.closedBy ? x.closedBy->value(id) : restaurantBlockedCourierCount(id, x.couriers ? *x.couriers : none);
                return hasMatches(n > 0, v);
              }});
    f.append({QStringLiteral("test"), QStringLiteral("Test Restoranları"),
              {{QStringLiteral("hide"), QStringLiteral("Gizle")}, {QStringLiteral("only"), QStringLiteral("Yalnız Test")}},
              [](const json::object& r, const QString& v, const RestaurantFilterExtra&) { return testMatches(flag(r, "simulated", false), v); }});
    return f;
  }();
  return filters;
}

// Without finance rights the two fee filters are left out. The keys are matched by text here, so
// renaming one in the table means renaming it here too.
QList<RestaurantFilter> restaurantFiltersFor(bool finance) {
  QList<RestaurantFilter> out;
  for (const auto& f : restaurantSettingsFilters())
    if (finance || (f.key != QLatin1String("fee") && f.key != QLatin1String("return-extra"))) out.append(f);
  return out;
}

// Chooses between the shared record and a local copy by updatedAt. If only one exists it is
// returned as it is; if neither does, the result is empty.
std::optional<json::object> restaurantSettingsCurrent(const std::optional<json::object>& workspaceRecord,
                                                      const std::optional<json::object>& localRecord) {
  if (!workspaceRecord) return localRecord;
  if (!localRecord) return workspaceRecord;
  auto instant = [](const json::object& r) -> std::optional<QDateTime> {
    const QString t = data::textOf(data::member(r, "updatedAt")).trimmed();
    QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!d.isValid()) d = QDateTime::fromString(t, Qt::ISODate);
    if (t.isEmpty() || !d.isValid()) return std::nullopt;
    return d;
  };
  const auto local = instant(*localRecord);
  const auto shared = instant(*workspaceRecord);
  // The local copy must be strictly newer to count: equal times or an unreadable local time keep
  // the shared record. A readable local time wins over an unreadable shared one.
  if (!local || (shared && *local <= *shared)) return workspaceRecord;
  // Local members replace the shared ones at the top level only, so a nested object is taken over
  // whole. Members that only the shared record has are kept.
  json::object merged = *workspaceRecord;
  for (const auto& kv : *localRecord) merged[kv.key()] = kv.value();
  return merged;
}

// Distance bands take precedence over the flat fee: three band objects give "Km · 3 aralık".
// Entries that are not objects are not counted.
QString restaurantFeeLabel(const json::object& restaurant) {
  const auto bands = data::rows(data::member(restaurant, "deliveryFeeDistanceBands"));
  int n = 0;
  for (const auto& b : bands)
    if (b.is_object()) ++n;
  if (n > 0) return QStringLiteral("Km · ") + QString::number(n) + QStringLiteral(" aralık");
  // a fee the record does not state is no value ("—"), as on Restoranlar, never ₺0,00
  const json::value& fee = data::member(restaurant, "deliveryFeeKurus");
  return fee.is_null() ? QStringLiteral("—") : data::money(fee);
}

// Whole minutes, with the rest dropped: 150 seconds show as "2 dk". bulkValues tests for the exact
// text "Merkez", so the two must change together.
QString restaurantGroupExtraLabel(const json::object& restaurant) {
  const auto& g = data::member(restaurant, "h3GroupMaxExtraSeconds");
  if (!g.is_number()) return QStringLiteral("Merkez");
  const auto seconds = static_cast<std::int64_t>(std::llround(data::number(g)));
  return QString::number(seconds / 60) + QStringLiteral(" dk");
}

AllRestaurantsView buildAllRestaurantsView(const std::vector<json::object>& restaurants,
                                           const std::vector<json::object>& couriers, const json::object& defaults,
                                           const QString& query, const settings_list_filters::FilterValues& values,
                                           bool finance) {
  AllRestaurantsView view;
  view.targets = allRestaurantsTargets(restaurants);
  QList<json::object> searched;
  for (const auto& r : view.targets)
    if (matches(r, query)) searched.append(r);
  // the closing couriers of every restaurant at once, instead of one walk per row
  QHash<QString, int> closed;
  for (const auto& c : couriers) {
    if (data::textOf(data::member(c, "status")) != QLatin1String("ACTIVE")) continue;
    const QStringList ids = courierBlockedRestaurantIds(c);
    // The set removes repeated ids within one courier, so the totals agree with
    // restaurantBlockedCourierCount.
    for (const auto& id : QSet<QString>(ids.begin(), ids.end())) closed[id] += 1;
  }
  const auto filters = restaurantFiltersFor(finance);
  // The extra holds pointers to couriers and to the local counts, so it is meant for this call
  // only.
  view.shown = settings_list_filters::applySettingsListFilters(searched, filters, values, RestaurantFilterExtra{&couriers, defaults, &closed});
  view.closedBy.reserve(static_cast<std::size_t>(view.shown.size()));
  // closedBy runs parallel to shown: entry i belongs to row i. Reordering one without the other
  // would put counts on the wrong restaurant.
  for (const auto& r : view.shown) view.closedBy.push_back(closed.value(data::textOf(data::member(r, "id"))));
  // Tells that a query or filter is in effect, even if it happened to hide no row.
  view.narrowed = !query.trimmed().isEmpty() || !settings_list_filters::activeSettingsListFilters(filters, values).isEmpty();
  return view;
}


// Compares the formatted labels, not the values behind them, so 120 and 150 seconds both read "2
// dk" and count as shared. No restaurants give a dash, several labels give "Farklı".
QString sharedSettingLabel(const QList<json::object>& restaurants,
                           const std::function<QString(const json::object&)>& valueOf) {
  QStringList seen;
  for (const auto& r : restaurants) {
    const QString v = valueOf(r);
    if (!seen.contains(v)) seen.append(v);
  }
  if (seen.isEmpty()) return QString(QChar(0x2013));
  if (seen.size() == 1) return seen.front();
  return QStringLiteral("Farklı");
}

QString bulkSwitchSummary(const QList<json::object>& restaurants, const std::function<bool(const json::object&)>& isOn) {
  int on = 0;
  for (const auto& r : restaurants)
    if (isOn(r)) ++on;
  return QString::number(on) + QLatin1Char('/') + QString::number(restaurants.size()) + QStringLiteral(" Açık");
}

QString bulkApplyQuestion(int count) { return QString::number(count) + QStringLiteral(" restorana uygulansın mı?"); }

// With bands the fee argument is ignored, since no single amount describes the price.
QString agreementReason(const json::value& fee, bool withBands) {
  if (withBands) return QStringLiteral("Yeni sipariş teslimat ücreti kilometreye göre güncellendi.");
  return QStringLiteral("Yeni sipariş teslimat ücreti ") + data::money(fee) + QStringLiteral(" olarak güncellendi.");
}

BulkValues bulkValues(const QList<json::object>& targets, const json::object& centre,
                      const std::optional<json::object>& localDefaults) {
  BulkValues v;
  // Local defaults replace the centre's as a whole; the two are not merged.
  v.defaults = localDefaults ? *localDefaults : data::obj(data::member(centre, "restaurantDefaults"));
  const auto& fee = data::member(v.defaults, "deliveryFeeKurus");
  v.centreFeeKurus = fee.is_null() ? kurus::Amount(Contracts::constant()) : kurus::of(fee);
  const auto returnOf = [](const json::object& r) {
    return all_settings::returnServiceExtraKurus(data::member(r, "returnPricing"));
  };
  const auto prepOf = [](const json::object& r) { return data::integer(data::member(r, "centerPreparationExtraMinutes")); };
  std::set<kurus::Amount> returns;
  QSet<std::int64_t> preps;
  for (const auto& r : targets) {
    returns.insert(returnOf(r));
    preps.insert(prepOf(r));
  }
  // An extra fee that cannot be read is shared with no readable one: the restaurants
  // differ and the editor starts from the centre's default.
  v.commonReturnKurus =
      returns.size() == 1 ? *returns.begin() : kurus::of(data::member(v.defaults, "returnServiceExtraKurus"));
  // One distinct value means all targets agree. With no targets or with differing ones, the
  // centre's default is the starting value.
  v.commonPrepMinutes =
      preps.size() == 1 ? *preps.begin() : data::integer(data::member(v.defaults, "centerPreparationExtraMinutes"));
  const auto settings = h3_dispatch_settings::h3DispatchSettingsOf(centre);
  v.centreGroupMinutes = data::integer(data::member(settings, "groupMaxExtraSeconds")) / 60;
  v.centreGroupLabel = QStringLiteral("Merkez: ") + QString::number(v.centreGroupMinutes) + QStringLiteral(" dk");
  const QString centreLabel = v.centreGroupLabel;

  v.automaticSummary = bulkSwitchSummary(targets, [](const json::object& r) {
    const auto& a = data::member(r, "automaticOfferEnabled");
    return !(a.is_bool() && !a.as_bool());
  });
  v.returnSummary = bulkSwitchSummary(targets, [](const json::object& r) {
    const auto& a = data::member(r, "returnUndeliverableToRestaurant");
    return a.is_bool() && a.as_bool();
  });
  v.returnFeeLabel = sharedSettingLabel(targets, [&](const json::object& r) { return data::moneyOf(returnOf(r)); });
  v.prepLabel = sharedSettingLabel(targets, [&](const json::object& r) { return QString::number(prepOf(r)) + QStringLiteral(" dk"); });
  // Restaurants without an own value show the centre's label with its minutes. One with an own "2
  // dk" therefore differs from one following "Merkez: 2 dk", and together they read "Farklı".
  v.groupLabel = sharedSettingLabel(targets, [&](const json::object& r) {
    return data::member(r, "h3GroupMaxExtraSeconds").is_number() ? restaurantGroupExtraLabel(r) : centreLabel;
  });
  QSet<QString> groupLabels;
  for (const auto& r : targets) groupLabels.insert(restaurantGroupExtraLabel(r));
  // Set only if all targets have an own value with the same label; otherwise the field keeps its
  // initial state. A single label also means there is at least one target, so front() exists.
  if (groupLabels.size() == 1 && *groupLabels.begin() != QLatin1String("Merkez"))
    v.commonGroupMinutes = static_cast<std::int64_t>(data::number(data::member(targets.front(), "h3GroupMaxExtraSeconds"))) / 60;

  QStringList notes;
  for (const auto& r : targets) {
    const QString n = data::textOf(data::member(r, "operationNote"));
    if (!notes.contains(n)) notes.append(n);
  }
  // Three cases are kept apart: no targets give a dash, differing notes give "Farklı" and leave
  // commonNote unset, and one shared empty note gives "Yok".
  if (notes.isEmpty()) v.noteLabel = QString(QChar(0x2013));
  else if (notes.size() > 1) v.noteLabel = QStringLiteral("Farklı");
  else {
    v.commonNote = notes.front();
    v.noteLabel = notes.front().isEmpty() ? QStringLiteral("Yok") : notes.front();
  }
  return v;
}

}  // namespace all_restaurants
