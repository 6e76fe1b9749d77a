/*
 * Turns the centre's stored map settings into colours and opacities, for drawing couriers and for
 * editing. MapAppearanceDraft::fromSettings() sorts the stored members into values it can read and
 * raw ones it keeps, copyWith() gives changed copies, and toJson() merges both kinds again for a
 * save; key(), and the equality built on it, compare that JSON. CourierAppearance::from() does not
 * go through the draft but reads the settings directly, so a marker may have an opacity between
 * the dialog's stops. Both ways share the member names and defaults chosen per state.
 */
#include "features/map/courier_appearance.h"

#include "core/data.h"
#include "features/map/map_presentation.h"

#include <algorithm>
#include <cmath>

namespace json = boost::json;

QString courierStateName(CourierState state) {
  return state == CourierState::assignable ? QStringLiteral("assignable") : QStringLiteral("full");
}

QString courierStateLabel(CourierState state) {
  return state == CourierState::assignable ? QStringLiteral("Boşta") : QStringLiteral("Dolu");
}

namespace {

const char* colorKey(CourierState s) {
  return s == CourierState::assignable ? "assignableCourierIconColorRgb" : "fullCourierIconColorRgb";
}
const char* opacityKey(CourierState s) {
  return s == CourierState::assignable ? "assignableCourierOpacity" : "fullCourierOpacity";
}
double defaultOpacity(CourierState s) { return s == CourierState::assignable ? 0.7 : 1.0; }

QColor storedColor(const json::object& settings, CourierState state) {
  const json::object o = data::obj(data::member(settings, colorKey(state)));
  // An empty object means the default colour. One with some channels builds its colour from them,
  // clamped to what QColor accepts: a red of 300 becomes 255.
  if (o.empty()) return map_appearance::kDefaultColor;
  auto channel = [&](const char* key) {
    return static_cast<int>(std::clamp<std::int64_t>(data::integer(data::member(o, key)), 0, 255));
  };
  return QColor(channel("red"), channel("green"), channel("blue"));
}

// Whether a stored colour can be read: null, or an object whose channels are numbers or
// texts of numbers (a missing channel reads 0).
bool colorReadable(const json::value& stored) {
  if (stored.is_null()) return true;
  const json::object* o = stored.if_object();
  if (!o) return false;
  for (const char* key : {"red", "green", "blue"}) {
    const json::value& channel = data::member(*o, key);
    if (channel.is_null()) continue;
    if (!channel.is_number() && !channel.is_string()) return false;
    // Reads the channel with two different fallbacks: a text that is no number comes back as 0 and
    // then as 1, and the mismatch gives it away. "12" reads as 12 both times.
    if (data::integer(channel, 0) != data::integer(channel, 1)) return false;
  }
  return true;
}

// Whether a stored opacity can be read: null, a number, or a text of a number.
bool opacityReadable(const json::value& stored) {
  if (stored.is_null() || stored.is_number()) return true;
  if (!stored.is_string()) return false;
  return data::number(stored, 0.0) == data::number(stored, 1.0);
}

QString unreadSentence(const QString& what) {
  return QStringLiteral("Kayıtlı %1 okunamadı; değişiklik gönderilmedi. Ayarları yenileyip tekrar deneyin.").arg(what);
}

}  // namespace

namespace map_appearance {

json::object rgbJson(const QColor& color) {
  auto channel = [](double f) { return static_cast<std::int64_t>(std::clamp(std::round(f * 255.0), 0.0, 255.0)); };
  return json::object{
      {"red", channel(color.redF())}, {"green", channel(color.greenF())}, {"blue", channel(color.blueF())}};
}

double snapOpacity(double value) {
  double best = kOpacityStops[0];
  for (double stop : kOpacityStops) {
    // The strict comparison keeps the lower stop on a tie. 0.8 lies 0.1 from 0.7 and 0.2 from 1.0,
    // so it becomes 0.7. With a NaN the comparison is false at each stop, which leaves the first
    // one, 0.35.
    if (std::abs(stop - value) < std::abs(best - value)) best = stop;
  }
  return best;
}

QString colorHex(const QColor& color) {
  return QStringLiteral("#%1%2%3")
      .arg(color.red(), 2, 16, QLatin1Char('0'))
      .arg(color.green(), 2, 16, QLatin1Char('0'))
      .arg(color.blue(), 2, 16, QLatin1Char('0'))
      .toUpper();
}

std::optional<QColor> parseHex(const QString& input) {
  QString t = input.trimmed();
  const int hash = t.indexOf(u'#');
  // Takes out one hash, wherever it stands; a second one fails the digit test below.
  if (hash >= 0) t.remove(hash, 1);
  auto isHex = [](const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) {
      return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
  };
  // The short form doubles its digits: "0af" becomes "00aaff".
  if (t.size() == 3 && isHex(t)) t = QString(t[0]) + t[0] + t[1] + t[1] + t[2] + t[2];
  // Length alone is not enough: in base 16 toUInt() also takes a 0x prefix, so "0x12ab" has to be
  // stopped here.
  if (t.size() != 6 || !isHex(t)) return std::nullopt;
  const uint v = t.toUInt(nullptr, 16);
  return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

QString opacityLabel(double opacity) { return QStringLiteral("%") + QString::number(std::lround(opacity * 100)); }

}  // namespace map_appearance

// Slot 0 is assignable and slot 1 full, as in index(). The opacities repeat defaultOpacity(), so
// that empty settings read into a draft equal to this one.
MapAppearanceDraft::MapAppearanceDraft()
    : colors_{map_appearance::kDefaultColor, map_appearance::kDefaultColor}, opacities_{0.7, 1.0} {}

MapAppearanceDraft MapAppearanceDraft::fromSettings(const json::object& settings) {
  MapAppearanceDraft d;
  for (CourierState s : {CourierState::assignable, CourierState::full}) {
    const json::value& color = data::member(settings, colorKey(s));
    if (colorReadable(color)) {
      d.colors_[index(s)] = storedColor(settings, s);
    } else {
      d.storedColors_[index(s)] = color;
    }
    const json::value& opacity = data::member(settings, opacityKey(s));
    if (opacityReadable(opacity)) {
      // The draft holds the nearest stop, not the stored number: a stored 0.8 is shown, and
      // written by toJson(), as 0.7.
      d.opacities_[index(s)] = map_appearance::snapOpacity(data::number(opacity, defaultOpacity(s)));
    } else {
      d.storedOpacities_[index(s)] = opacity;
    }
  }
  return d;
}

MapAppearanceDraft MapAppearanceDraft::fromSettings(const json::value& settings) {
  if (const json::object* o = settings.if_object()) return fromSettings(*o);
  MapAppearanceDraft d;
  if (settings.is_null()) return d;
  for (size_t i = 0; i < 2; ++i) {
    // There are no members to keep here, so each slot gets a JSON null. The optional is then
    // engaged, and that is what marks a member as unread, whatever value is inside.
    d.storedColors_[i] = json::value();
    d.storedOpacities_[i] = json::value();
  }
  return d;
}

std::optional<QString> MapAppearanceDraft::unreadNote() const {
  const QStringList notes = unreadNotes();
  if (notes.isEmpty()) return std::nullopt;
  return notes.front();
}

QStringList MapAppearanceDraft::unreadNotes() const {
  QStringList notes;
  for (CourierState s : {CourierState::assignable, CourierState::full}) {
    if (!colorRead(s)) notes << unreadSentence(courierStateLabel(s) + QStringLiteral(" rengi"));
    if (!opacityRead(s)) notes << unreadSentence(courierStateLabel(s) + QStringLiteral(" görünürlüğü"));
  }
  return notes;
}

json::object MapAppearanceDraft::toJson() const {
  // An unread member is written as it was stored.
  const auto opacity = [this](size_t i) {
    return storedOpacities_[i] ? *storedOpacities_[i] : json::value(opacities_[i]);
  };
  const auto color = [this](size_t i) {
    return storedColors_[i] ? *storedColors_[i] : json::value(map_appearance::rgbJson(colors_[i]));
  };
  // key() serialises this object and drafts are compared by that text, so the order of the members
  // must stay the same for each draft.
  return json::object{
      {"assignableCourierOpacity", opacity(0)},
      {"fullCourierOpacity", opacity(1)},
      {"assignableCourierIconColorRgb", color(0)},
      {"fullCourierIconColorRgb", color(1)},
  };
}

MapAppearanceDraft MapAppearanceDraft::copyWith(CourierState state, std::optional<QColor> color,
                                                std::optional<double> opacity) const {
  MapAppearanceDraft d = *this;
  if (color) {
    d.colors_[index(state)] = *color;
    // Dropping the raw value is what makes the member count as read; otherwise toJson() would go
    // on writing the old stored value instead of the new colour.
    d.storedColors_[index(state)].reset();
  }
  if (opacity) {
    d.opacities_[index(state)] = *opacity;
    d.storedOpacities_[index(state)].reset();
  }
  return d;
}

QString MapAppearanceDraft::key() const { return QString::fromStdString(json::serialize(toJson())); }

CourierAppearance CourierAppearance::from(const json::object& center, const json::object& courier,
                                          std::int64_t packageCount) {
  const std::int64_t capacity = data::automaticCourierCapacity(json::value(center));
  // Reaching the capacity is already full: with a capacity of 3, two packages leave the courier
  // assignable and three make it full.
  const CourierState state = packageCount >= capacity ? CourierState::full : CourierState::assignable;
  const json::object settings = data::obj(data::member(center, "mapAppearanceSettings"));
  CourierAppearance out;
  // A finishing shift replaces the colour alone; the opacity below still follows the state.
  out.color =
      map_presentation::finishingShift(courier) ? map_appearance::kFinishingColor : storedColor(settings, state);
  const double stored = data::number(data::member(settings, opacityKey(state)), defaultOpacity(state));
  // clamp() would let a NaN through, so a number that is not finite is drawn fully opaque instead.
  out.opacity = std::isfinite(stored) ? std::clamp(stored, 0.35, 1.0) : 1.0;
  return out;
}
