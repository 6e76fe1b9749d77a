/*
 * Turns the courier list reply of a centre into what the settings table shows and into the bodies
 * its changes send. Rows stay raw JSON: the column and filter lambdas read members at the moment a
 * cell is drawn or a row is tested, so a missing or odd member ends as "off", an empty list or no
 * value instead of stopping the table. For a view, listCouriers extracts the rows,
 * courierSettingsFiltersFor builds the filters from the zones, and shownCourierIndexes applies
 * search and filters. The `finance` flag must be the same for columns and filters, or the table
 * and its filters offer different things. Apart from constants, the functions share no state.
 */
#include "features/couriers/all_couriers_settings.h"

#include "core/api.h"
#include "core/data.h"
#include "domain/distance_bands.h"
#include "kit/status_pill.h"
#include "kit/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>

namespace all_couriers_settings {

namespace json = boost::json;

namespace {

// These colours are worked out once, when the program loads, while the ink colour of the cells is
// asked from the theme at each paint.
const QColor kOnline = theme::color(theme::success);
const QColor kOffline = theme::color(theme::strongLine);
const QColor kCross = theme::color(theme::mutedInk);
const QColor kOwn = theme::color(theme::brand);

// Only the id goes through api::segment. The tail is appended as it stands, so it must begin with
// a slash and already be valid in a path.
QString centerPath(const QString& centerId, const char* tail) {
  return QStringLiteral("/centers/") + api::segment(centerId) + QLatin1String(tail);
}

QString text(const json::value& row, std::string_view key) { return data::textOf(data::member(row, key)); }

// Whether a list of ids names the record `id` (an empty id names none).
bool holdsId(const QStringList& ids, const QString& id) {
  return std::any_of(ids.begin(), ids.end(), [&id](const QString& each) { return data::sameId(each, id); });
}

// One line of text, cut with an ellipsis, vertically centred.
void drawLine(QPainter& p, const QRect& box, const QString& t, int weight, const QColor& color) {
  QFont f = p.font();
  f.setWeight(static_cast<QFont::Weight>(weight));
  // The font stays set on the painter after the return. The name column relies on this: it
  // measures the name with p.font() right after drawing it, and gets the same bold weight.
  p.setFont(f);
  // The pen has to be set here, because a caller may have switched it off, as the name column does
  // for its dot, and text is drawn with the pen.
  p.setPen(color);
  p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(f).elidedText(t, Qt::ElideRight, box.width()));
}

// A check mark or a cross; its text is the spoken label ("Nakit açık", "Nakit kapalı").
TableColumn switchColumn(const QString& label, int width, const char* member, const QString& spoken) {
  TableColumn c;
  c.label = label;
  c.flex = 1;
  c.width = width;
  // Both lambdas hold their own copy of the key, so the column does not depend on how long the
  // caller's pointer stays valid.
  const std::string key(member);
  c.text = [key, spoken](const json::value& row) {
    return spoken + (isOn(data::obj(row), key) ? QStringLiteral(" açık") : QStringLiteral(" kapalı"));
  };
  c.paint = [key](QPainter& p, const QRect& box, const json::value& row, bool) {
    const bool on = isOn(data::obj(row), key);
    p.setRenderHint(QPainter::Antialiasing);
    // An 18 px square at the left edge of the cell, centred in height. In a box with top 0 and
    // height 40, center().y() is 19, so the mark runs from 10 to 28; the tick then starts at y 19,
    // dips to 24 and ends at 14.
    const QRectF mark(box.left(), box.center().y() - 9, 18, 18);
    QPen pen(on ? kOnline : kCross, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    if (on) {
      QPainterPath tick;
      tick.moveTo(mark.left() + 3, mark.center().y());
      tick.lineTo(mark.left() + 7.5, mark.bottom() - 4);
      tick.lineTo(mark.right() - 2.5, mark.top() + 4);
      p.drawPath(tick);
    } else {
      // An inset of 4.5 px on each side leaves a cross of 9 by 9 px, lighter than the tick
      // although both use the same pen width.
      const QRectF x = mark.adjusted(4.5, 4.5, -4.5, -4.5);
      p.drawLine(x.topLeft(), x.bottomRight());
      p.drawLine(x.topRight(), x.bottomLeft());
    }
  };
  return c;
}

// Builds a column whose spoken text and painted text come from the same `value` function, so the
// two cannot drift apart. `ownFlag` names the row member that says the courier has a value of its
// own; such a cell is drawn heavier and in the brand colour.
TableColumn valueColumn(const QString& label, int flex, std::optional<int> width, std::optional<int> minWidth,
                        std::function<QString(const json::object&)> value, const char* ownFlag) {
  TableColumn c;
  c.label = label;
  c.flex = flex;
  c.width = width;
  c.minWidth = minWidth;
  // Building a std::string from a null pointer is undefined, so a null flag becomes an empty key,
  // and the paint lambda takes an empty key to mean that the cell is never highlighted.
  const std::string own(ownFlag ? ownFlag : "");
  c.text = [value](const json::value& row) { return value(data::obj(row)); };
  c.paint = [value, own](QPainter& p, const QRect& box, const json::value& row, bool) {
    const json::object r = data::obj(row);
    const bool mine = !own.empty() && isOn(r, own);
    drawLine(p, box, value(r), mine ? QFont::ExtraBold : QFont::DemiBold, mine ? kOwn : theme::color(theme::ink));
  };
  return c;
}

}  // namespace

QString courierSettingsListPath(const QString& centerId) { return centerPath(centerId, "/couriers/settings"); }
QString courierBulkSettingsPath(const QString& centerId) { return centerPath(centerId, "/couriers/bulk-settings"); }
QString courierDispatchSettingsPath(const QString& centerId) {
  return centerPath(centerId, "/courier-dispatch-settings");
}
QString courierCapacityPath(const QString& centerId) { return centerPath(centerId, "/courier-capacity"); }

bool isOn(const json::object& row, std::string_view member) {
  const auto& v = data::member(row, member);
  // The kind is tested first because get_bool may only be called on a bool. The number 1 or the
  // text "true" therefore counts as off.
  return v.is_bool() && v.get_bool();
}

QStringList idsOf(const json::object& row, std::string_view member) {
  QStringList out;
  const auto& v = data::member(row, member);
  if (!v.is_array()) return out;
  // Order and duplicates are kept, so the size of the result is the number of entries, not of
  // different ids; the restaurants cell shows that size.
  for (const auto& id : v.get_array()) out.append(data::textOf(id));
  return out;
}

bool courierSettingsMatches(const json::object& row, const QString& search) {
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  // The search is folded with the same searchKey as the name, otherwise the two could not be
  // compared. Words may occur in either order and inside longer words. shownCourierIndexes applies
  // the same rule with its own loop, so a change here has to be made there too.
  const QStringList words = data::searchKey(search.trimmed()).split(spaces, Qt::SkipEmptyParts);
  if (words.isEmpty()) return true;
  const QString name = data::searchKey(data::textOf(data::member(row, "fullName")));
  for (const auto& w : words)
    if (!name.contains(w)) return false;
  return true;
}

// Bands win over legacy pricing, and the flat fee is what remains. With `distanceBands` [] and
// `distancePricing` {} the label is the fee; with one band it is "Km'ye Göre" whatever the fee.
// Legacy pricing that is neither null nor an empty object also gives "Km'ye Göre", even when it is
// not an object at all.
QString courierEarningLabel(const json::value& tariff) {
  const auto& bands = data::member(tariff, "distanceBands");
  if (bands.is_array() && !bands.get_array().empty()) return QStringLiteral("Km'ye Göre");
  const auto& legacy = data::member(tariff, "distancePricing");
  if (legacy.is_null() || (legacy.is_object() && legacy.get_object().empty()))
    return data::money(data::member(tariff, "baseFeeKurus"));
  return QStringLiteral("Km'ye Göre");
}

QString courierZonesLabel(const json::object& row, const json::array& zones) {
  QStringList parts;
  if (isOn(row, "mainServiceAreaEnabled")) parts << QStringLiteral("Merkez Geneli");
  // The ids are only looked up against the given zones, so an id that the zone list lacks adds no
  // name.
  const QStringList mine = idsOf(row, "zoneIds");
  if (!mine.isEmpty())
    for (const auto& zone : zones)
      if (holdsId(mine, text(zone, "id"))) parts << text(zone, "name");
  return parts.isEmpty() ? QStringLiteral("Bölge yok") : parts.join(QStringLiteral(", "));
}

std::vector<TableColumn> courierSettingsColumnsFor(const json::array& zones, bool finance) {
  std::vector<TableColumn> cols;
  TableColumn name;
  name.label = QStringLiteral("Kurye");
  name.flex = 3;
  name.minWidth = 180;
  name.text = [](const json::value& row) { return text(row, "fullName"); };
  name.paint = [](QPainter& p, const QRect& box, const json::value& row, bool) {
    const json::object r = data::obj(row);
    p.setRenderHint(QPainter::Antialiasing);
    // Without a pen the dot has no outline and stays exactly 8 px wide. The name begins 16 px from
    // the left edge, which leaves 8 px between them.
    p.setPen(Qt::NoPen);
    p.setBrush(text(r, "availability") == QLatin1String("ONLINE") ? kOnline : kOffline);
    p.drawEllipse(QRectF(box.left(), box.center().y() - 4, 8, 8));
    const bool test = isOn(r, "simulated");
    // A test courier gives up 52 px of the name's room: an 8 px gap and a 44 px pill. In a cell
    // 200 px wide the name gets 200 - 16 - 52 = 132 px.
    const int pill = test ? 52 : 0;
    // The width is held at 0 or more, since a very narrow cell would otherwise give a negative
    // one.
    const QRect label(box.left() + 16, box.top(), std::max(0, box.width() - 16 - pill), box.height());
    drawLine(p, label, text(r, "fullName"), QFont::Bold, theme::color(theme::ink));
    if (test) {
      // The pill follows the drawn name, not the column edge. A 90 px name puts it 98 px after the
      // name's start; a name too long for its 132 px counts as 132, so the pill ends exactly at
      // the right edge of the 200 px cell (16 + 132 + 8 + 44).
      const int used = std::min(label.width(), QFontMetrics(p.font()).horizontalAdvance(text(r, "fullName")));
      components::StatusPill::paint(p, QRectF(label.left() + used + 8, box.top(), pill - 8, box.height()),
                                    QStringLiteral("Test"), Tone::neutral);
    }
  };
  cols.push_back(name);
  cols.push_back(switchColumn(QStringLiteral("Nakit"), 64, "cashOrdersEnabled", QStringLiteral("Nakit")));
  cols.push_back(switchColumn(QStringLiteral("Kart"), 64, "posOrdersEnabled", QStringLiteral("Kart")));
  cols.push_back(switchColumn(QStringLiteral("Havuz"), 64, "courierPoolEnabled", QStringLiteral("Havuz")));
  cols.push_back(switchColumn(QStringLiteral("Özel Havuz"), 88, "specialOrderPool", QStringLiteral("Özel Havuz")));
  cols.push_back(
      switchColumn(QStringLiteral("Otomatik"), 80, "automaticDispatchEnabled", QStringLiteral("Otomatik Gönderim")));
  cols.push_back(switchColumn(QStringLiteral("Vardiya Dışı"), 96, "offShiftWorkEnabled",
                              QStringLiteral("Vardiya dışında çalışabilir")));
  TableColumn zoneCol;
  zoneCol.label = QStringLiteral("Bölgeler");
  zoneCol.flex = 3;
  zoneCol.minWidth = 140;
  // The zones are captured by value because the column is used long after this call. The copy does
  // not follow later changes: new zones need new columns.
  zoneCol.text = [zones](const json::value& row) { return courierZonesLabel(data::obj(row), zones); };
  zoneCol.paint = [zones](QPainter& p, const QRect& box, const json::value& row, bool) {
    drawLine(p, box, courierZonesLabel(data::obj(row), zones), QFont::DemiBold, theme::color(theme::ink));
  };
  cols.push_back(zoneCol);
  cols.push_back(valueColumn(
      QStringLiteral("Kapasite"), 1, 84, std::nullopt,
      [](const json::object& r) {
        return QString::number(data::integer(data::member(r, "maxActivePackages"))) + QStringLiteral(" paket");
      },
      "ownMaxActivePackages"));
  // Both money columns are added here, before the restaurants column, so the column order is the
  // same with and without them.
  if (finance) {
    cols.push_back(valueColumn(
        QStringLiteral("Kurye Hak Edişi"), 2, std::nullopt, 120,
        [](const json::object& r) { return courierEarningLabel(data::member(r, "tariff")); }, "ownTariff"));
    cols.push_back(valueColumn(
        QStringLiteral("İade"), 1, 96, std::nullopt,
        [](const json::object& r) { return data::money(data::member(r, "returnServiceExtraKurus")); },
        "ownReturnPricing"));
  }
  TableColumn restaurants;
  restaurants.label = QStringLiteral("Restoranlar");
  restaurants.flex = 1;
  restaurants.width = 104;
  restaurants.text = [](const json::value& row) {
    // A missing or unreadable list comes back empty from idsOf and so reads as "Hepsi açık".
    const auto n = idsOf(data::obj(row), "blockedRestaurantIds").size();
    return n == 0 ? QStringLiteral("Hepsi açık") : QString::number(n) + QStringLiteral(" kapalı");
  };
  // The capture copies the text function at this point, so `restaurants.text` must be assigned
  // before this line; otherwise the paint would call an empty function.
  restaurants.paint = [t = restaurants.text](QPainter& p, const QRect& box, const json::value& row, bool) {
    drawLine(p, box, t(row), QFont::DemiBold, theme::color(theme::ink));
  };
  cols.push_back(restaurants);
  return cols;
}

std::vector<TableColumn> courierSettingsColumns(const json::array& zones) {
  return courierSettingsColumnsFor(zones, true);
}

QList<CourierFilter> courierSettingsFiltersFor(const json::array& zones, bool finance) {
  using settings_list_filters::hasMatches;
  using settings_list_filters::onOffMatches;
  using settings_list_filters::ownMatches;
  using settings_list_filters::testMatches;
  // The first text of each pair is the value that is stored and handed to the match function, the
  // second is what the user sees. Changing a first text here without its matcher breaks the
  // filter.
  const QList<QPair<QString, QString>> onOff{{QStringLiteral("on"), QStringLiteral("Açık")},
                                             {QStringLiteral("off"), QStringLiteral("Kapalı")}};
  const QList<QPair<QString, QString>> own{{QStringLiteral("center"), QStringLiteral("Merkez Değeri")},
                                           {QStringLiteral("own"), QStringLiteral("Özel Değer")}};
  auto onOffFilter = [&](const char* key, const char* label, const char* member) {
    // The outer lambda captures by reference and is used up within this function, but the filter
    // it returns lives on. The inner lambda therefore captures only this copy of the member name.
    const std::string m(member);
    return CourierFilter{
        QString::fromLatin1(key), QString::fromUtf8(label), onOff,
        [m](const json::object& r, const QString& v, const std::monostate&) { return onOffMatches(isOn(r, m), v); }};
  };
  auto ownFilter = [&](const char* key, const char* label, const char* member) {
    const std::string m(member);
    return CourierFilter{
        QString::fromLatin1(key), QString::fromUtf8(label), own,
        [m](const json::object& r, const QString& v, const std::monostate&) { return ownMatches(isOn(r, m), v); }};
  };
  QList<CourierFilter> out;
  out << onOffFilter("cash", "Nakit", "cashOrdersEnabled") << onOffFilter("pos", "Kart", "posOrdersEnabled")
      << onOffFilter("pool", "Havuz", "courierPoolEnabled") << onOffFilter("special", "Özel Havuz", "specialOrderPool")
      << onOffFilter("automatic", "Otomatik Gönderim", "automaticDispatchEnabled")
      << onOffFilter("off-shift", "Vardiya Dışı", "offShiftWorkEnabled")
      << onOffFilter("main-area", "Merkez Geneli", "mainServiceAreaEnabled");
  QList<QPair<QString, QString>> zoneOptions;
  for (const auto& zone : zones) zoneOptions.append({text(zone, "id"), text(zone, "name")});
  // Comes after the zones of the list, so it is offered even when the centre has none.
  zoneOptions.append({QStringLiteral("none"), QStringLiteral("Bölge Yok")});
  out << CourierFilter{QStringLiteral("zone"), QStringLiteral("Bölge"), zoneOptions,
                       [](const json::object& r, const QString& v, const std::monostate&) {
                         const QStringList ids = idsOf(r, "zoneIds");
                         // Working the whole main area counts as having a zone, so this option
                         // asks for the switch to be off and the id list to be empty.
                         if (v == QLatin1String("none")) return !isOn(r, "mainServiceAreaEnabled") && ids.isEmpty();
                         // A courier who only has the main area switched on does not match a
                         // single zone; the "main-area" filter finds those.
                         return holdsId(ids, v);
                       }};
  out << ownFilter("capacity", "Kapasite", "ownMaxActivePackages");
  // Leaving these filters out also disarms values still stored under their keys, because
  // shownCourierIndexes walks the filters and not the values.
  if (finance)
    out << ownFilter("earning", "Kurye Hak Edişi", "ownTariff") << ownFilter("return", "İade", "ownReturnPricing");
  out << CourierFilter{QStringLiteral("restaurants"),
                       QStringLiteral("Kapalı Restoran"),
                       {{QStringLiteral("yes"), QStringLiteral("Var")}, {QStringLiteral("no"), QStringLiteral("Yok")}},
                       [](const json::object& r, const QString& v, const std::monostate&) {
                         return hasMatches(!idsOf(r, "blockedRestaurantIds").isEmpty(), v);
                       }};
  out << CourierFilter{
      QStringLiteral("test"),
      QStringLiteral("Test Kuryeleri"),
      {{QStringLiteral("hide"), QStringLiteral("Gizle")}, {QStringLiteral("only"), QStringLiteral("Yalnız Test")}},
      [](const json::object& r, const QString& v, const std::monostate&) {
        return testMatches(isOn(r, "simulated"), v);
      }};
  return out;
}

QList<CourierFilter> courierSettingsFilters(const json::array& zones) { return courierSettingsFiltersFor(zones, true); }

QList<json::object> listCouriers(const json::object& list) {
  QList<json::object> out;
  const auto& couriers = data::member(list, "couriers");
  if (!couriers.is_array()) return out;
  out.reserve(static_cast<qsizetype>(couriers.get_array().size()));
  // Entries that are not objects are dropped, so a position in the result may differ from the
  // position in the reply. Indexes from shownCourierIndexes refer to this result.
  for (const auto& c : couriers.get_array())
    if (c.is_object()) out.append(c.get_object());
  return out;
}

// Returns ascending positions, so the order of the list is kept: when the first and third of three
// couriers pass, the result is {0, 2}. The search words and the active filters are worked out once
// before the loop, not again for each row.
std::vector<int> shownCourierIndexes(const QList<json::object>& all, const QList<CourierFilter>& filters,
                                     const QString& search, const settings_list_filters::FilterValues& values) {
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  const QStringList words = data::searchKey(search.trimmed()).split(spaces, Qt::SkipEmptyParts);
  // the filters that are on with one of their own options
  QList<QPair<const CourierFilter*, QString>> active;
  for (const auto& filter : filters) {
    const auto value = settings_list_filters::valueOf(values, filter.key);
    // A stored value that is not among the filter's options is ignored instead of hiding every
    // row, as can happen when a chosen zone leaves the list. The pointer kept here refers into
    // `filters`, which outlives this call's use of it.
    if (settings_list_filters::_known(value, filter)) active.append({&filter, *value});
  }
  std::vector<int> out;
  out.reserve(static_cast<std::size_t>(all.size()));
  for (int i = 0; i < all.size(); ++i) {
    const json::object& row = all[i];
    // The name is folded only when there is something to search for; without words each row goes
    // straight to the filters.
    if (!words.isEmpty()) {
      const QString name = data::searchKey(data::textOf(data::member(row, "fullName")));
      bool all_words = true;
      for (const auto& w : words)
        if (!name.contains(w)) {
          all_words = false;
          break;
        }
      if (!all_words) continue;
    }
    // The active filters are joined by "and", and the first that fails ends the test. An active
    // filter without a match function rejects the row.
    bool pass = true;
    for (const auto& [filter, value] : active)
      if (!filter->matches || !filter->matches(row, value, std::monostate{})) {
        pass = false;
        break;
      }
    if (pass) out.push_back(i);
  }
  return out;
}

CourierSettingsView buildCourierSettingsView(const json::object& list, const QString& search,
                                             const settings_list_filters::FilterValues& values, bool finance) {
  CourierSettingsView view;
  view.all = listCouriers(list);
  // The filters are built from the zones of the same reply, so a zone choice is checked against
  // the options that belong to these couriers.
  const auto filters = courierSettingsFiltersFor(data::rows(data::member(list, "zones")), finance);
  for (int i : shownCourierIndexes(view.all, filters, search, values)) view.shown.append(view.all[i]);
  // Uses the trimmed search, so one made of spaces alone does not count as narrowing, just as it
  // yields no words in shownCourierIndexes.
  view.narrowed =
      !search.trimmed().isEmpty() || !settings_list_filters::activeSettingsListFilters(filters, values).isEmpty();
  return view;
}

QString courierCountLabel(int shown, int total) {
  return settings_list_filters::settingsListCountLabel(shown, total) + QStringLiteral(" kurye");
}

QString bulkConfirmMessage(int count) { return QString::number(count) + QStringLiteral(" kuryeye uygulansın mı?"); }

namespace {
// Counts the couriers for which `counted` is true against the full list; an empty list gives
// "0/0".
QString share(const QList<json::object>& couriers, const std::function<bool(const json::object&)>& counted) {
  int k = 0;
  for (const auto& c : couriers)
    if (counted(c)) ++k;
  return QString::number(k) + QLatin1Char('/') + QString::number(couriers.size());
}
}  // namespace

QString bulkShareText(const QList<json::object>& couriers, std::string_view member) {
  const std::string m(member);
  return share(couriers, [&m](const json::object& c) { return isOn(c, m); });
}

QString zoneShareText(const QList<json::object>& couriers, const QString& zoneId) {
  return share(couriers, [&zoneId](const json::object& c) { return holdsId(idsOf(c, "zoneIds"), zoneId); });
}

QString restaurantShareText(const QList<json::object>& couriers, const QString& restaurantId) {
  // Counts the couriers that do not block the restaurant: if one of three does, the text is "2/3".
  // A courier without a readable list blocks nothing and is counted.
  return share(couriers, [&restaurantId](const json::object& c) {
    return !holdsId(idsOf(c, "blockedRestaurantIds"), restaurantId);
  });
}

// Legacy pricing that is not an object gives the same empty array as no pricing. A caller that
// must tell the two apart needs courierPayInputs.
json::array courierTariffBands(const json::object& tariff) {
  const auto bands = data::rows(data::member(tariff, "distanceBands"));
  if (!bands.empty()) return bands;
  const auto& legacy = data::member(tariff, "distancePricing");
  if (legacy.is_object() && !legacy.get_object().empty()) return distance_bands::thresholdAsBands(legacy.get_object());
  return {};
}

// Reads in a fixed order: tariff, fee, bands, legacy pricing. Each early return keeps what was
// read so far, so unreadable bands still come with the fee. `bands` stays unset for a flat fee,
// and `bandsUnread` tells that case from one where the pricing could not be read.
PayInputs courierPayInputs(const json::value& tariff) {
  PayInputs in;
  if (!tariff.is_null() && !tariff.is_object()) {
    in.bandsUnread = true;
    return in;
  }
  in.storedFee = data::member(tariff, "baseFeeKurus");
  in.fee = kurus::of(in.storedFee);
  const json::value& listed = data::member(tariff, "distanceBands");
  if (const json::array* bands = listed.if_array(); bands && !bands->empty()) {
    // One entry of the wrong kind makes the whole list unreadable; the good entries are not passed
    // on, since a save based on a part of them would lose the rest.
    for (const json::value& b : *bands)
      if (!b.is_object()) {
        in.bandsUnread = true;
        return in;
      }
    in.bands = *bands;
    return in;
  }
  // Null and an empty list both pass this test and fall through to the legacy pricing; a text or a
  // number, for example, stops here.
  if (!listed.is_null() && !listed.is_array()) {
    in.bandsUnread = true;
    return in;
  }
  const json::value& legacy = data::member(tariff, "distancePricing");
  if (legacy.is_null()) return in;
  if (!legacy.is_object()) {
    in.bandsUnread = true;
    return in;
  }
  if (!legacy.get_object().empty()) in.bands = distance_bands::thresholdAsBands(legacy.get_object());
  return in;
}

kurus::Amount tariffFigure(const json::value& tariff, std::string_view member) {
  // A null tariff is let through and treated like a tariff without the member; only another kind,
  // such as a list, ends here.
  if (!tariff.is_null() && !tariff.is_object()) return std::nullopt;
  return kurus::of(data::member(tariff, member));
}

json::object centreWideBody(const json::object& change, const json::value& updatedAt) {
  // Works on a copy, so the caller's change stays as it was. Members of the same two names in it
  // are overwritten.
  json::object body = change;
  body["applyToAllCouriers"] = true;
  body["expectedUpdatedAt"] = updatedAt;
  return body;
}

// Names all four pricing members, so the change states the whole pricing and not just the part
// that was edited. A flat fee of 4500 gives baseFeeKurus 4500, perKilometerKurus 0 and null for
// both distance members.
json::object tariffChange(const json::value& fee, const std::optional<json::array>& bands) {
  json::object tariff;
  tariff["baseFeeKurus"] = fee;
  tariff["perKilometerKurus"] = 0;
  // Legacy pricing is cleared explicitly: the readers above fall back to it when there are no
  // bands, so a value left in place would still make a flat fee read as distance pricing.
  tariff["distancePricing"] = nullptr;
  tariff["distanceBands"] = bands ? json::value(*bands) : json::value(nullptr);
  return json::object{{"tariff", std::move(tariff)}};
}

}  // namespace all_couriers_settings
