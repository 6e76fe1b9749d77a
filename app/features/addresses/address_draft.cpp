/*
 * Keeps one address while it is edited: texts by key, plus a map point and the flags that tell how
 * exact it is. load() replaces that state. choose() then walks down the five levels, clearing what
 * lay below, while options() fetches a level's choices and caches them by request path. placePin()
 * and fillFromPin() work from the map side instead, and pickupAddress() turns the result into an
 * address record. Stored points pass through normalPoint() first, so they share one JSON form.
 */
#include "features/addresses/address_draft.h"

#include "core/api.h"
#include "core/data.h"

#include <QSet>
#include <QUrl>

namespace json = boost::json;

namespace address_draft {

// Other methods use these positions as plain numbers: choose() takes 3 as the street and 4 as the
// building number, and mapStart() gives 0 to 2 their own zooms. Reordering the rows would break
// them.
const std::array<AddressLevel, 5>& addressLevels() {
  static const std::array<AddressLevel, 5> levels = {{
      {"PROVINCE", "province", QStringLiteral("İl")},
      {"DISTRICT", "district", QStringLiteral("İlçe")},
      {"NEIGHBORHOOD", "neighborhood", QStringLiteral("Mahalle")},
      {"STREET", "street", QStringLiteral("Cadde / Sokak")},
      {"BUILDING_NUMBER", "buildingNumber", QStringLiteral("Bina No")},
  }};
  return levels;
}

QString queryComponent(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

}  // namespace address_draft

using address_draft::addressLevels;

namespace {

std::optional<json::object> normalPoint(const json::value& value) {
  const auto p = data::point(value);
  if (!p) return std::nullopt;
  return data::pointJson(*p);
}

}  // namespace

AddressDraft::AddressDraft(Api& api, QObject* parent)
    : AddressDraft([&api](const QString& path) { return api.get(path); }, parent) {}

AddressDraft::AddressDraft(Request request, QObject* parent) : QObject(parent), request_(std::move(request)) {}

void AddressDraft::notify() {
  if (!disposed_) emit changed();
}

// The revision moves so that a picker still waiting on the earlier address can tell its result is
// stale. The option cache survives, since its keys name the choices and not the address they came
// from.
void AddressDraft::load(const json::value& address) {
  ++revision_;
  values_.clear();
  for (const auto& [key, v] : data::obj(data::member(address, "components"))) {
    const QString text = data::textOf(v).trimmed();
    if (!text.isEmpty()) values_[QString::fromUtf8(key.data(), static_cast<int>(key.size()))] = text;
  }
  point_ = normalPoint(data::member(address, "point"));
  savedPoint_ = point_;
  streetPoint_.reset();
  levelPoints_.clear();
  // A saved point counts as exact for the building, so reopening such an address does not ask for
  // a pin.
  buildingPoint_ = savedPointInUse_ = point_.has_value();
  manualPin_ = point_.has_value() &&
               data::textOf(data::member(address, "pinSource"), QStringLiteral("AUTOMATIC")) != "AUTOMATIC";
  edited_ = false;
  notify();
}

QString AddressDraft::value(const QString& key) const {
  const auto it = values_.find(key);
  return it == values_.end() ? QString() : it->second;
}

void AddressDraft::update(const QString& key, const QString& text) {
  values_[key] = text;
  edited_ = true;
  notify();
}

// One level up is enough to check because choose() erases everything deeper: after a new province
// the district is empty, which closes the neighbourhood too.
bool AddressDraft::canSelect(int index) const {
  if (index <= 0) return index == 0;
  if (index >= static_cast<int>(addressLevels().size())) return false;
  return !value(QString::fromLatin1(addressLevels()[index - 1].key)).isEmpty();
}

// For index 1 under the province "İzmir" the query is level=DISTRICT&province=%C4%B0zmir. The
// index must be within 0 to 4; options() makes sure of that through canSelect().
QString AddressDraft::optionsPath(int index) const {
  const auto& levels = addressLevels();
  QString query = QStringLiteral("level=") + address_draft::queryComponent(QString::fromLatin1(levels[index].code));
  for (int i = 0; i < index; ++i) {
    const QString key = QString::fromLatin1(levels[i].key);
    query += "&" + key + "=" + address_draft::queryComponent(value(key));
  }
  return QStringLiteral("/maps/restaurant-address-options?") + query;
}

Task<json::array> AddressDraft::options(int index, bool refresh) {
  if (!canSelect(index)) return resolvedTask(json::array());
  const QString path = optionsPath(index);
  if (!refresh) {
    // The path names the level and the choices above it, so a hit cannot come from another
    // district. A refresh skips this lookup but still overwrites the entry.
    const auto it = optionCache_.find(path);
    if (it != optionCache_.end()) return resolvedTask(it->second);
  }
  return request_(path).next(this, [this, path](const Task<json::value>& t) {
    const json::object reply = api::recordOf(t.get());
    // The throw comes before the cache is written, so a failed lookup is not remembered.
    if (data::textOf(data::member(reply, "status")) != "AVAILABLE")
      throw ApiException(QStringLiteral("Adres seçenekleri alınamadı."), 0, {});
    json::array filtered;
    QSet<QString> seen;
    for (auto& option : data::rows(data::member(reply, "options"))) {
      const QString label = data::textOf(data::member(option, "label"));
      // choose() stores just the label, so two options with the same label could not be told apart
      // later; the first one wins.
      if (label.isEmpty() || seen.contains(label)) continue;
      seen.insert(label);
      filtered.push_back(std::move(option));
    }
    optionCache_[path] = filtered;
    return filtered;
  });
}

void AddressDraft::choose(int index, const json::object& option) {
  const auto& levels = addressLevels();
  if (index < 0 || index >= static_cast<int>(levels.size())) return;
  edited_ = true;
  ++revision_;
  savedPointInUse_ = false;
  values_[QString::fromLatin1(levels[index].key)] = data::textOf(data::member(option, "label")).trimmed();
  for (int i = index + 1; i < static_cast<int>(levels.size()); ++i) values_.erase(QString::fromLatin1(levels[i].key));
  const auto optionPoint = normalPoint(data::member(option, "point"));
  manualPin_ = false;
  // Just a building number that brings its own point makes the pin exact; a street's point does
  // not.
  buildingPoint_ = index == 4 && optionPoint.has_value();
  // Points at and below the chosen level describe the old choice, while those above stay. A new
  // district drops 1 and 2 but keeps the province's point for mapStart().
  for (int i = index; i <= 2; ++i) levelPoints_.erase(i);
  if (index < 3 && optionPoint) levelPoints_[index] = *optionPoint;
  if (index <= 2) {
    streetPoint_.reset();
    point_.reset();
  } else if (index == 3) {
    point_ = optionPoint;
    streetPoint_ = optionPoint;
  } else {
    // Without a point of its own the building borrows the street's, which gives the map a place to
    // open while pinRequired() still asks for a pin.
    point_ = optionPoint ? optionPoint : streetPoint_;
  }
  notify();
}

void AddressDraft::placePin(const json::value& point) {
  const auto p = normalPoint(point);
  if (!p) return;
  edited_ = true;
  savedPointInUse_ = false;
  point_ = p;
  manualPin_ = true;
  notify();
}

// Replaces all five levels, so a level missing from the answer ends up empty instead of keeping
// its old text. Free parts such as the apartment number stay.
void AddressDraft::fillFromPin(const json::value& given) {
  edited_ = true;
  ++revision_;
  savedPointInUse_ = false;
  const json::object components = data::obj(given);
  for (const auto& level : addressLevels()) {
    const QString key = QString::fromLatin1(level.key);
    values_.erase(key);
    if (const auto* v = components.if_contains(level.key)) {
      const QString text = data::textOf(*v).trimmed();
      if (!text.isEmpty()) values_[key] = text;
    }
  }
  streetPoint_.reset();
  levelPoints_.clear();
  buildingPoint_ = false;
  manualPin_ = point_.has_value();
  notify();
}

bool AddressDraft::complete() const {
  for (int i = 0; i < 4; ++i)
    if (value(QString::fromLatin1(addressLevels()[i].key)).trimmed().isEmpty()) return false;
  return true;
}

// With four levels filled and just the street's point known this is true; placing a pin or
// choosing a building with a point makes it false. The building number itself is not needed for
// complete().
bool AddressDraft::pinRequired() const { return complete() && !manualPin_ && (!point_ || !buildingPoint_); }

// Goes from the most exact place to the least: the current or street point at zoom 17, then
// neighbourhood 15, district 13, province 10. The saved point comes last because the levels may
// have moved away from it.
std::optional<std::pair<json::object, double>> AddressDraft::mapStart() const {
  if (point_) return std::make_pair(*point_, 17.0);
  if (streetPoint_) return std::make_pair(*streetPoint_, 17.0);
  static const double zooms[] = {10.0, 13.0, 15.0};
  for (int i = 2; i >= 0; --i) {
    const auto it = levelPoints_.find(i);
    if (it != levelPoints_.end()) return std::make_pair(it->second, zooms[i]);
  }
  if (savedPoint_) return std::make_pair(*savedPoint_, 17.0);
  return std::nullopt;
}

QString AddressDraft::fullText() const {
  QStringList parts;
  const auto add = [&parts](const QString& text) {
    if (!text.isEmpty()) parts << text;
  };
  add(value("neighborhood"));
  add(value("street"));
  add(value("buildingName"));
  if (!value("buildingNumber").isEmpty()) parts << "No: " + value("buildingNumber");
  if (!value("apartmentNumber").isEmpty()) parts << "Daire: " + value("apartmentNumber");
  add(value("additionalText"));
  const QString district = value("district");
  const QString province = value("province");
  if (!district.isEmpty() || !province.isEmpty()) parts << district + "/" + province;
  return parts.join(", ");
}

json::object AddressDraft::components() const {
  json::object out;
  for (const auto& [key, text] : values_) {
    // update() keeps text as typed, spaces included, so trimming happens here and blank parts are
    // left out.
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty()) out[key.toStdString()] = trimmed.toStdString();
  }
  return out;
}

json::object AddressDraft::pickupAddress(const json::object& saved) const {
  json::object out;
  const QString label = data::textOf(data::member(saved, "label"));
  out["label"] = (label.isEmpty() ? QStringLiteral("Restoran") : label).toStdString();
  QString text;
  // An unedited address keeps its saved wording; after an edit that wording could contradict the
  // components, so it is rebuilt from them.
  if (edited_) {
    text = fullText();
  } else {
    text = data::textOf(data::member(saved, "fullText"));
    if (text.isEmpty()) text = fullText();
  }
  out["fullText"] = text.toStdString();
  out["point"] = point_ ? json::value(*point_) : json::value(nullptr);
  out["resolutionStatus"] = "RESOLVED";
  out["pinSource"] = manualPin_ ? "MANUAL" : "AUTOMATIC";
  out["components"] = components();
  const QString note = data::textOf(data::member(saved, "deliveryNote")).trimmed();
  if (!note.isEmpty()) out["deliveryNote"] = note.toStdString();
  return out;
}

void AddressDraft::dispose() {
  disposed_ = true;
  disconnect(this, &AddressDraft::changed, nullptr, nullptr);
}
