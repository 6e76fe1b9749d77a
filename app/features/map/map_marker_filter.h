/*
 * Packs the filter into two five-bit masks, one for icons and one for names, plus the subzones
 * flag. The private constructor leaves the static factories and the with-methods as the ways to
 * make a new combination. Callers ask per marker through the courier, restaurant and destination
 * questions, which map a marker's state to a group and let pinned markers through whatever the
 * filter says.
 */
#pragma once
// Which marker groups the operations map draws as icons, which with their names, and
// whether it draws subzones. The live page keeps its filter under "live.mapMarkerFilter";
// every other map passes MapMarkerFilter::all().

#include <QSet>
#include <QString>

#include <array>
#include <cstddef>

class Preferences;

// The order gives each group its bit in the masks, so a new group needs a wider kAllBits and an
// entry in kMapMarkerGroups.
enum class MapMarkerGroup { idleCouriers, busyCouriers, restaurantsWithPackages, restaurantsWithoutPackages, destinations };
inline constexpr std::array<MapMarkerGroup, 5> kMapMarkerGroups{
    MapMarkerGroup::idleCouriers, MapMarkerGroup::busyCouriers, MapMarkerGroup::restaurantsWithPackages,
    MapMarkerGroup::restaurantsWithoutPackages, MapMarkerGroup::destinations};
QString groupName(MapMarkerGroup group);   // the value name, also the stored key
QString groupLabel(MapMarkerGroup group);  // the menu row text

class MapMarkerFilter {
 public:
  static constexpr const char* kPreferenceKey = "live.mapMarkerFilter";

  static MapMarkerFilter defaults();
  static MapMarkerFilter all();
  static MapMarkerFilter read(const Preferences& preferences);
  void save(Preferences& preferences) const;
  QString storedText() const;

  bool show(MapMarkerGroup g) const { return groups_ & bit(g); }
  // Independent of show(): a name bit can be set while the group's icons are off.
  bool showName(MapMarkerGroup g) const { return names_ & bit(g); }
  bool subzones() const { return subzones_; }

  // A count below 1, negative ones included, means idle.
  bool courier(long long packageCount, bool pinned) const {
    return pinned || show(packageCount < 1 ? MapMarkerGroup::idleCouriers : MapMarkerGroup::busyCouriers);
  }
  bool courierName(long long packageCount, bool pinned) const {
    return pinned || showName(packageCount < 1 ? MapMarkerGroup::idleCouriers : MapMarkerGroup::busyCouriers);
  }
  bool restaurant(bool hasPackages, bool pinned) const {
    return pinned || show(hasPackages ? MapMarkerGroup::restaurantsWithPackages : MapMarkerGroup::restaurantsWithoutPackages);
  }
  bool restaurantName(bool hasPackages, bool pinned) const {
    return pinned ||
           showName(hasPackages ? MapMarkerGroup::restaurantsWithPackages : MapMarkerGroup::restaurantsWithoutPackages);
  }
  bool destination(bool pinned) const { return pinned || show(MapMarkerGroup::destinations); }
  bool destinationName(bool pinned) const { return pinned || showName(MapMarkerGroup::destinations); }

  MapMarkerFilter withGroup(MapMarkerGroup g, bool on) const;
  MapMarkerFilter withName(MapMarkerGroup g, bool on) const;
  MapMarkerFilter withSubzones(bool on) const;
  // Differs from defaults().
  bool changed() const;

  friend bool operator==(const MapMarkerFilter&, const MapMarkerFilter&) = default;
  // The fields take separate bits: subzones bit 0, names 1 to 5, groups 6 to 10. Different filters
  // therefore never share a hash; defaults() gives 0x5C0 ^ 0x3E = 0x5FE.
  size_t hash() const { return (static_cast<size_t>(groups_) << 6) ^ (static_cast<size_t>(names_) << 1) ^ (subzones_ ? 1u : 0u); }

 private:
  MapMarkerFilter(unsigned groups, unsigned names, bool subzones) : groups_(groups), names_(names), subzones_(subzones) {}
  static unsigned bit(MapMarkerGroup g) { return 1u << static_cast<unsigned>(g); }
  static constexpr unsigned kAllBits = 0x1F;
  // Clears bit 3 of 0x1F, which leaves 0x17.
  static unsigned defaultGroups() { return kAllBits & ~bit(MapMarkerGroup::restaurantsWithoutPackages); }

  unsigned groups_;
  unsigned names_;
  bool subzones_;
};

inline size_t qHash(const MapMarkerFilter& f, size_t seed = 0) { return f.hash() ^ seed; }
