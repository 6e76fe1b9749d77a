#pragma once
// How couriers look on every map: the centre's stored choice (mapAppearanceSettings of
// the centre record), the editable draft of the appearance dialog, colour text forms, and
// the one rule that turns a courier into a colour and an opacity.

#include "kit/theme.h"

#include <boost/json.hpp>

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

enum class CourierState { assignable, full };
QString courierStateName(CourierState state);   // "assignable", "full"
QString courierStateLabel(CourierState state);  // "Boşta", "Dolu"

namespace map_appearance {
// A courier's pin where no colour is set: the theme's one token for it.
inline const QColor kDefaultColor = theme::color(theme::markOrange);
inline const QColor kFinishingColor{0x5B, 0x60, 0x6B};
// The colours offered for the marks, the default first.
inline const std::array<QColor, 12> kPresetColors{kDefaultColor,
                                                  QColor(0xE5, 0x48, 0x4D),
                                                  QColor(0xD6, 0x40, 0x9F),
                                                  QColor(0x8E, 0x4E, 0xC6),
                                                  QColor(0x4C, 0x5F, 0xE0),
                                                  QColor(0x00, 0x57, 0xB8),
                                                  QColor(0x00, 0x91, 0xB8),
                                                  QColor(0x0E, 0x85, 0x74),
                                                  QColor(0x3E, 0x9B, 0x4F),
                                                  QColor(0xB0, 0x8A, 0x00),
                                                  QColor(0x5B, 0x60, 0x6B),
                                                  QColor(0x14, 0x16, 0x1A)};
inline constexpr std::array<double, 4> kOpacityStops{0.35, 0.5, 0.7, 1.0};

boost::json::object rgbJson(const QColor& color);
double snapOpacity(double value);
QString colorHex(const QColor& color);
std::optional<QColor> parseHex(const QString& text);
// "%35"
QString opacityLabel(double opacity);
}  // namespace map_appearance

// The dialog's copy of the four stored members. A missing or null member takes its default.
// A member of another kind (a colour that is not an object of numeric channels, an opacity
// that is not a number) is not read: the draft keeps it as stored and writes it back so,
// the dialog shows no value for it, and a save is refused naming it until the user sets it.
class MapAppearanceDraft {
 public:
  MapAppearanceDraft();  // the default draft
  static MapAppearanceDraft fromSettings(const boost::json::object& settings);
  // The centre's member as stored: a value that is not an object leaves all four unread.
  static MapAppearanceDraft fromSettings(const boost::json::value& settings);

  // An unread member's colour and opacity are the defaults; nothing is shown of them.
  QColor color(CourierState state) const { return colors_[index(state)]; }
  double opacity(CourierState state) const { return opacities_[index(state)]; }
  bool colorRead(CourierState state) const { return !storedColors_[index(state)]; }
  bool opacityRead(CourierState state) const { return !storedOpacities_[index(state)]; }
  // The note of the first member still unread ("Kayıtlı Dolu rengi okunamadı; ..."), or none.
  std::optional<QString> unreadNote() const;
  // The notes of all unread members, in the order of the dialog.
  QStringList unreadNotes() const;
  boost::json::object toJson() const;
  MapAppearanceDraft copyWith(CourierState state, std::optional<QColor> color = std::nullopt,
                              std::optional<double> opacity = std::nullopt) const;
  QString key() const;
  friend bool operator==(const MapAppearanceDraft& a, const MapAppearanceDraft& b) { return a.key() == b.key(); }

 private:
  static size_t index(CourierState s) { return s == CourierState::assignable ? 0 : 1; }
  std::array<QColor, 2> colors_;
  std::array<double, 2> opacities_;
  // The stored values of the members that could not be read.
  std::array<std::optional<boost::json::value>, 2> storedColors_;
  std::array<std::optional<boost::json::value>, 2> storedOpacities_;
};

struct CourierAppearance {
  QColor color;
  double opacity = 1.0;
  // The look of one courier. The capacity is the centre's automatic courier capacity
  // (the same number the courier strip and dispatch use); the opacity is the stored one,
  // clamped to 0.35 .. 1, not snapped to the dialog's stops.
  static CourierAppearance from(const boost::json::object& center, const boost::json::object& courier,
                                std::int64_t packageCount);
  friend bool operator==(const CourierAppearance&, const CourierAppearance&) = default;
};
