#include "features/setup/setup_h3_fields.h"

#include "core/data.h"

#include <QRegularExpression>

#include <cmath>

namespace operations_setup::h3 {

namespace {
QString dk() { return QStringLiteral("dk"); }
}  // namespace

const std::vector<Field>& fields() {
  static const std::vector<Field> all{
      {"corridorSeconds", QStringLiteral("Rota koridoru"), true, dk(), 0, 8, 180},
      {"pickupReachSeconds", QStringLiteral("Son alım noktasına uzaklık"), true, dk(), 0, 8, 300},
      {"dropoffReachSeconds", QStringLiteral("Son teslim noktasına uzaklık"), true, dk(), 0, 8, 300},
      {"boundaryReachSeconds", QStringLiteral("Sınıra yakınlık"), true, dk(), 0, 8, 300},
      {"groupMaxExtraSeconds", QStringLiteral("Paket Birleştirme Ek Süre"), true, dk(), 0, 30, 240},
      {"readyToleranceSeconds", QStringLiteral("Hazır olma toleransı"), true, dk(), 0, 10, 180},
      {"reassignGainSeconds", QStringLiteral("Geciken Paketi Aktarma Süre Kazancı"), true, dk(), 1, 30, 180},
      {"maxReassignments", QStringLiteral("Bir paket en fazla kaç kez aktarılır"), false, QStringLiteral("kez"), 0, 5, 2},
      {"courierCapacityPackages", QStringLiteral("Kurye kapasitesi"), false, QStringLiteral("paket"), 1, 50, 3},
      {"capacityOverflowPackages", QStringLiteral("Yoğunlukta ek paket"), false, QStringLiteral("paket"), 0, 5, 2},
      {"poolReachSeconds", QStringLiteral("Havuzu görecek kuryelerin restorana uzaklığı"), true, dk(), 1, 60, 900},
  };
  return all;
}

const Field& poolDelayField() {
  static const Field delay{"courierPoolAutoPublishDelayMinutes", QStringLiteral("Süreyle havuza açma"), false, dk(),
                           -60, 120, 10};
  return delay;
}

const Field* fieldOf(const QString& key) {
  for (const auto& f : fields()) {
    if (key == QLatin1String(f.key)) return &f;
  }
  if (key == QLatin1String(poolDelayField().key)) return &poolDelayField();
  return nullptr;
}

namespace {
std::optional<std::int64_t> whole(const json::value& v) {
  if (v.is_int64()) return v.get_int64();
  if (v.is_uint64()) {
    if (v.get_uint64() > std::uint64_t(INT64_MAX)) return std::nullopt;
    return std::int64_t(v.get_uint64());
  }
  if (v.is_double()) {
    const double d = v.get_double();
    if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9e15) return std::int64_t(d);
  }
  return std::nullopt;
}
}  // namespace

std::optional<std::int64_t> wholeInRange(const json::value& value, const Field& field) {
  const auto n = whole(value);
  if (!n) return std::nullopt;
  const std::int64_t scale = field.minutes ? 60 : 1;
  if (*n < field.minimum * scale || *n > field.maximum * scale) return std::nullopt;
  return n;
}

json::object settingsOf(const json::object& record) {
  const json::object stored = data::obj(data::member(record, "h3DispatchSettings"));
  json::object out;
  const auto& enabled = data::member(stored, "enabled");
  out["enabled"] = enabled.is_bool() && enabled.get_bool();
  for (const auto& f : fields()) {
    out[f.key] = wholeInRange(data::member(stored, f.key), f).value_or(f.defaultStored);
  }
  json::array zones;
  const auto& ids = data::member(stored, "disabledZoneIds");
  if (ids.is_array()) {
    for (const auto& id : ids.get_array()) {
      if (id.is_string()) zones.push_back(id);
    }
  }
  out["disabledZoneIds"] = std::move(zones);
  const auto& windows = data::member(stored, "activeWindows");
  out["activeWindows"] = windows.is_array() ? windows : json::array();
  return out;
}

std::optional<std::int64_t> poolDelayOf(const json::object& record) {
  const auto& on = data::member(record, "courierPoolAutoPublishEnabled");
  if (on.is_bool() && !on.get_bool()) return std::nullopt;
  const auto n = whole(data::member(record, "courierPoolAutoPublishDelayMinutes"));
  if (!n) return 10;
  return std::clamp<std::int64_t>(*n, -60, 120);
}

Parsed parseField(const Field& field, const QString& text) {
  QString t = text.trimmed();
  const int minus = t.indexOf(QChar(0x2212));
  if (minus >= 0) t[minus] = QLatin1Char('-');
  const QString sentence = field.minutes
                               ? QStringLiteral("%1–%2 dk arası tam sayı yazın.").arg(field.minimum).arg(field.maximum)
                               : QStringLiteral("%1–%2 arası tam sayı yazın.").arg(field.minimum).arg(field.maximum);
  static const QRegularExpression signedDigits(QStringLiteral("^-?[0-9]{1,3}$"));
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
  if (!(field.minimum < 0 ? signedDigits : digits).match(t).hasMatch()) return {sentence, std::nullopt};
  const std::int64_t n = t.toLongLong();
  if (n < field.minimum || n > field.maximum) return {sentence, std::nullopt};
  return {std::nullopt, field.minutes ? n * 60 : n};
}

QString display(const Field& field, std::int64_t stored) {
  if (field.minutes) {
    const std::int64_t minutes = stored / 60;
    const std::int64_t seconds = stored % 60;
    QString out = QString::number(minutes) + QStringLiteral(" dk");
    if (seconds != 0) out += QStringLiteral(" ") + QString::number(seconds) + QStringLiteral(" sn");
    return out;
  }
  const QString number = stored < 0 ? QString(QChar(0x2212)) + QString::number(-stored) : QString::number(stored);
  return number + QStringLiteral(" ") + field.unit;
}

}  // namespace operations_setup::h3
