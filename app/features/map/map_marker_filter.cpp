/*
 * Names the marker groups and converts the filter between its bit masks and the JSON text kept in
 * the preferences. read() and storedText() must agree on the keys, which come from groupName().
 * Loading falls back to default values instead of failing, and saving swallows errors. The
 * with-methods build a new filter, so a change takes effect only where the caller keeps the result
 * and is stored only by save().
 */
#include "features/map/map_marker_filter.h"

#include "core/preferences.h"

#include <boost/json.hpp>

namespace json = boost::json;

// These strings are the JSON keys: changing one makes read() miss the saved choice and use that
// group's default.
QString groupName(MapMarkerGroup group) {
  switch (group) {
    case MapMarkerGroup::idleCouriers: return QStringLiteral("idleCouriers");
    case MapMarkerGroup::busyCouriers: return QStringLiteral("busyCouriers");
    case MapMarkerGroup::restaurantsWithPackages: return QStringLiteral("restaurantsWithPackages");
    case MapMarkerGroup::restaurantsWithoutPackages: return QStringLiteral("restaurantsWithoutPackages");
    case MapMarkerGroup::destinations: return QStringLiteral("destinations");
  }
  return {};
}

QString groupLabel(MapMarkerGroup group) {
  switch (group) {
    case MapMarkerGroup::idleCouriers: return QStringLiteral("Boştaki kuryeler");
    case MapMarkerGroup::busyCouriers: return QStringLiteral("Yoldaki kuryeler");
    case MapMarkerGroup::restaurantsWithPackages: return QStringLiteral("Paketi olan restoran");
    case MapMarkerGroup::restaurantsWithoutPackages: return QStringLiteral("Paketsiz restoran");
    case MapMarkerGroup::destinations: return QStringLiteral("Teslim noktası");
  }
  return {};
}

MapMarkerFilter MapMarkerFilter::defaults() { return MapMarkerFilter(defaultGroups(), kAllBits, false); }
MapMarkerFilter MapMarkerFilter::all() { return MapMarkerFilter(kAllBits, kAllBits, false); }

// Missing or broken text gives defaults(), while a missing or non-boolean entry falls back on its
// own. For {"destinations":false} the groups become 0x07, that is the default 0x17 without 0x10;
// all names stay on and subzones stay off.
MapMarkerFilter MapMarkerFilter::read(const Preferences& preferences) {
  const QString key = QString::fromLatin1(kPreferenceKey);
  if (!preferences.contains(key)) return defaults();
  try {
    const QByteArray text = preferences.value(key).toString().toUtf8();
    json::error_code ec;
    const json::value parsed = json::parse(std::string_view(text.constData(), static_cast<size_t>(text.size())), ec);
    if (ec || !parsed.is_object()) return defaults();
    const json::object& o = parsed.get_object();
    const json::value* namesValue = o.if_contains("names");
    // names below is a reference, so the fallback object needs a name and must outlive the loop.
    const json::object empty;
    const json::object& names = namesValue && namesValue->is_object() ? namesValue->get_object() : empty;
    unsigned groups = 0;
    unsigned nameBits = 0;
    for (MapMarkerGroup g : kMapMarkerGroups) {
      const std::string name = groupName(g).toStdString();
      const json::value* v = o.if_contains(name);
      if (v && v->is_bool() ? v->get_bool() : (defaultGroups() & bit(g)) != 0) groups |= bit(g);
      const json::value* n = names.if_contains(name);
      if (n && n->is_bool() ? n->get_bool() : true) nameBits |= bit(g);
    }
    const json::value* s = o.if_contains("subzones");
    return MapMarkerFilter(groups, nameBits, s && s->is_bool() && s->get_bool());
  } catch (...) {
    return defaults();
  }
}

QString MapMarkerFilter::storedText() const {
  json::object o;
  for (MapMarkerGroup g : kMapMarkerGroups) o[groupName(g).toStdString()] = show(g);
  json::object names;
  for (MapMarkerGroup g : kMapMarkerGroups) names[groupName(g).toStdString()] = showName(g);
  o["names"] = std::move(names);
  o["subzones"] = subzones_;
  return QString::fromStdString(json::serialize(o));
}

void MapMarkerFilter::save(Preferences& preferences) const {
  try {
    preferences.setValue(QString::fromLatin1(kPreferenceKey), storedText());
  } catch (...) {
    // A store that cannot write keeps the filter in use; the next start reads the last saved one.
  }
}

// Only the icon bit changes. The group's name bit is kept, so a group that is hidden and shown
// again has its earlier name choice.
MapMarkerFilter MapMarkerFilter::withGroup(MapMarkerGroup g, bool on) const {
  return MapMarkerFilter(on ? groups_ | bit(g) : groups_ & ~bit(g), names_, subzones_);
}

MapMarkerFilter MapMarkerFilter::withName(MapMarkerGroup g, bool on) const {
  return MapMarkerFilter(groups_, on ? names_ | bit(g) : names_ & ~bit(g), subzones_);
}

MapMarkerFilter MapMarkerFilter::withSubzones(bool on) const { return MapMarkerFilter(groups_, names_, on); }

// Compares each field with the values used by defaults(); a new field or another default has to be
// added here too.
bool MapMarkerFilter::changed() const {
  if (groups_ != defaultGroups() || names_ != kAllBits) return true;
  return subzones_;
}
