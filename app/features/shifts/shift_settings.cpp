#include "features/shifts/shift_settings.h"

#include "core/data.h"
#include "features/shifts/shift_rules.h"

#include <atomic>

namespace json = boost::json;

namespace {

quint64 nextSerial() {
  static std::atomic<quint64> counter{1};
  return counter++;
}

QString textOr(const json::value& record, std::string_view key, const QString& fallback) {
  return data::textOf(data::member(record, key), fallback);
}

qint64 integerOr(const json::value& record, std::string_view key, qint64 fallback) {
  return data::integer(data::member(record, key), fallback);
}

QString normalised(const QString& clock) { return shifts::normalizeShiftClock(clock).value_or(clock); }

}  // namespace

// ---- ShiftBlockDraft ----------------------------------------------------------------------------

ShiftBlockDraft ShiftBlockDraft::make(QString start, QString end, qint64 capacity, std::optional<QString> id) {
  ShiftBlockDraft block;
  block.serial = nextSerial();
  block.id = std::move(id);
  block.start = std::move(start);
  block.end = std::move(end);
  block.capacity = capacity;
  return block;
}

ShiftBlockDraft ShiftBlockDraft::from(const json::value& block) {
  const QString id = data::textOf(data::member(block, "id"));
  return make(textOr(block, "start", QStringLiteral("09:00")), textOr(block, "end", QStringLiteral("17:00")),
              integerOr(block, "capacity", 1), id.isEmpty() ? std::nullopt : std::optional<QString>(id));
}

json::object ShiftBlockDraft::toJson() const {
  json::object out;
  if (id) out["id"] = id->toStdString();
  out["start"] = normalised(start).toStdString();
  out["end"] = normalised(end).toStdString();
  out["capacity"] = capacity;
  return out;
}

ShiftBlockDraft ShiftBlockDraft::copy(bool keepId) const {
  return make(start, end, capacity, keepId ? id : std::nullopt);
}

// ---- ShiftSettingsDraft -------------------------------------------------------------------------

ShiftSettingsDraft ShiftSettingsDraft::from(const json::value& settings) {
  const json::object s = data::obj(settings);
  ShiftSettingsDraft d;
  const json::value& enabled = data::member(s, "enabled");
  d.enabled = enabled.is_bool() && enabled.as_bool();
  const json::object weekly = data::obj(data::member(s, "weeklyTemplate"));
  for (const auto& key : shifts::weekdayKeys()) {
    QList<ShiftBlockDraft> blocks;
    const json::value& day = data::member(weekly, key.toStdString());
    if (day.is_array()) {
      for (const auto& block : day.as_array()) {
        if (block.is_object()) blocks << ShiftBlockDraft::from(block);
      }
    }
    d.weeklyTemplate.insert(key, blocks);
  }
  const json::object rules = data::obj(data::member(s, "breakRules"));
  d.maxConcurrent = integerOr(rules, "maxConcurrent", 2);
  d.maxMinutes = integerOr(rules, "maxMinutes", 30);
  d.maxBreaksPerShift = integerOr(rules, "maxBreaksPerShift", 1);
  d.allowance = shifts::_choice(data::member(rules, "allowance"), {QStringLiteral("MINUTES"), QStringLiteral("COUNT")},
                                QStringLiteral("MINUTES"));
  d.whenFull = shifts::_choice(data::member(rules, "whenFull"),
                               {QStringLiteral("QUEUE"), QStringLiteral("SLOT"), QStringLiteral("BOTH")},
                               QStringLiteral("BOTH"));
  d.reminderMinutes = integerOr(s, "reminderMinutes", 30);
  d.lateToleranceMinutes = integerOr(s, "lateToleranceMinutes", 10);
  return d;
}

json::object ShiftSettingsDraft::toJson() const {
  json::object out;
  out["enabled"] = enabled;
  json::object weekly;
  for (const auto& key : shifts::weekdayKeys()) {
    json::array blocks;
    for (const auto& block : weeklyTemplate.value(key)) blocks.emplace_back(block.toJson());
    weekly[key.toStdString()] = std::move(blocks);
  }
  out["weeklyTemplate"] = std::move(weekly);
  json::object rules;
  rules["maxConcurrent"] = maxConcurrent;
  rules["maxMinutes"] = maxMinutes;
  rules["maxBreaksPerShift"] = maxBreaksPerShift;
  rules["allowance"] = allowance.toStdString();
  rules["whenFull"] = whenFull.toStdString();
  out["breakRules"] = std::move(rules);
  out["reminderMinutes"] = reminderMinutes;
  out["lateToleranceMinutes"] = lateToleranceMinutes;
  return out;
}

// ---- rules --------------------------------------------------------------------------------------

namespace shifts {

const QStringList& weekdayKeys() {
  static const QStringList keys{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                                QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")};
  return keys;
}

const QList<QPair<QString, QString>>& allowanceChoices() {
  static const QList<QPair<QString, QString>> choices{{QStringLiteral("MINUTES"), QStringLiteral("Dakika ile")},
                                                      {QStringLiteral("COUNT"), QStringLiteral("Mola sayısı ile")}};
  return choices;
}

const QList<QPair<QString, QString>>& whenFullChoices() {
  static const QList<QPair<QString, QString>> choices{{QStringLiteral("QUEUE"), QStringLiteral("Sıraya girer")},
                                                      {QStringLiteral("SLOT"), QStringLiteral("Saat seçer")},
                                                      {QStringLiteral("BOTH"), QStringLiteral("İkisi de")}};
  return choices;
}

QString _choice(const json::value& value, const QStringList& choices, const QString& fallback) {
  if (!value.is_string()) return fallback;
  const QString text = data::textOf(value);
  return choices.contains(text) ? text : fallback;
}

std::optional<QString> shiftSettingsProblem(const ShiftSettingsDraft& draft) {
  for (const auto& key : weekdayKeys()) {
    const QString day = weekdayName(key.toInt());
    const auto blocks = draft.weeklyTemplate.value(key);
    if (blocks.size() > kMaxBlocksPerDay) {
      return QStringLiteral("%1 en çok %2 vardiya olabilir.").arg(day).arg(kMaxBlocksPerDay);
    }
    for (int i = 0; i < blocks.size(); ++i) {
      const QString prefix = QStringLiteral("%1 %2. vardiya").arg(day).arg(i + 1);
      const auto start = normalizeShiftClock(blocks[i].start);
      const auto end = normalizeShiftClock(blocks[i].end);
      if (!start || !end) return prefix + QStringLiteral(": saat SS:DD olmalı.");
      const int length = shiftBlockMinutes(*start, *end);
      if (length < kMinShiftMinutes || length > kMaxShiftMinutes) {
        return prefix + QStringLiteral(" en az 30 dakika, en çok 16 saat olmalı.");
      }
      if (blocks[i].capacity < 1 || blocks[i].capacity > kMaxCapacity) {
        return prefix + QStringLiteral(": kişi sayısı 1–%1 olmalı.").arg(kMaxCapacity);
      }
    }
  }
  const auto outside = [](qint64 v, qint64 lo, qint64 hi) { return v < lo || v > hi; };
  if (outside(draft.maxConcurrent, 0, 100)) return QStringLiteral("Aynı anda molada 0–100 olmalı.");
  if (outside(draft.maxMinutes, 5, 120)) return QStringLiteral("Mola süresi 5–120 olmalı.");
  if (outside(draft.maxBreaksPerShift, 1, 10)) return QStringLiteral("Vardiya başına mola 1–10 olmalı.");
  if (draft.allowance != QLatin1String("MINUTES") && draft.allowance != QLatin1String("COUNT")) {
    return QStringLiteral("Mola hakkını seçin.");
  }
  if (draft.whenFull != QLatin1String("QUEUE") && draft.whenFull != QLatin1String("SLOT") &&
      draft.whenFull != QLatin1String("BOTH")) {
    return QStringLiteral("Sınır doluyken ne olacağını seçin.");
  }
  if (outside(draft.reminderMinutes, 0, 240)) return QStringLiteral("Hatırlatma 0–240 olmalı.");
  if (outside(draft.lateToleranceMinutes, 0, 120)) return QStringLiteral("Geç kalma toleransı 0–120 olmalı.");
  return std::nullopt;
}

bool sameShiftSettings(const json::value& a, const json::value& b) {
  return json::serialize(ShiftSettingsDraft::from(a).toJson()) == json::serialize(ShiftSettingsDraft::from(b).toJson());
}

QString shiftSettingsPath(const QString& centerId) { return _c(centerId) + QStringLiteral("/shift-settings"); }

json::object shiftSettingsBody(const ShiftSettingsDraft& draft, const QString& expectedUpdatedAt) {
  json::object body;
  body["settings"] = draft.toJson();
  body["expectedUpdatedAt"] = expectedUpdatedAt.toStdString();
  return body;
}

void copyShiftDay(ShiftTemplate& weeklyTemplate, const QString& sourceDay, const QStringList& targetDays) {
  QList<ShiftBlockDraft> source;
  for (const auto& block : weeklyTemplate.value(sourceDay)) source << block.copy(true);
  for (const auto& target : targetDays) {
    if (target == sourceDay) continue;
    const auto old = weeklyTemplate.value(target);
    QList<ShiftBlockDraft> next;
    for (int i = 0; i < source.size(); ++i) {
      ShiftBlockDraft block = source[i].copy(false);
      if (i < old.size()) block.id = old[i].id;
      next << block;
    }
    weeklyTemplate.insert(target, next);
  }
}

}  // namespace shifts
