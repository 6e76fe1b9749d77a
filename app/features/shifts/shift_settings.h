#pragma once
// The editable copy of a centre's shift settings: whether shifts are used, the weekly
// template of shift blocks per weekday ("1" Monday to "7" Sunday), the break rules, the
// reminder and the late tolerance. Read from the plan reply's `settings` with defaults,
// written back whole (clock times normalised), validated before every save, compared,
// and a weekday's blocks copied to other weekdays. The settings dialog owns one draft
// and edits it in place.
//
// A missing or null member takes its default. A member of another kind (a day that is not
// a list of blocks, a figure that is not a whole number, a code that is not one of its
// choices, a settings value that is not an object) is not read: the draft keeps it as
// stored, the dialog shows no value for it, and a save is refused naming it until the
// user sets it. A default is never sent as if it had been read.

#include <boost/json.hpp>

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

struct ShiftBlockDraft {
  // From the one run-wide counter that every read, copied or created block takes.
  quint64 serial = 0;
  std::optional<QString> id;
  QString start = QStringLiteral("09:00");
  QString end = QStringLiteral("17:00");
  qint64 capacity = 1;

  // A new block with a fresh serial.
  static ShiftBlockDraft make(QString start, QString end, qint64 capacity, std::optional<QString> id = std::nullopt);
  static ShiftBlockDraft from(const boost::json::value& block);
  boost::json::object toJson() const;
  // Same hours and head count, a new serial; the id only with keepId.
  ShiftBlockDraft copy(bool keepId = true) const;
};

using ShiftTemplate = QMap<QString, QList<ShiftBlockDraft>>;

struct ShiftSettingsDraft {
  // A member the read could not take: its place in the settings ("enabled",
  // "weeklyTemplate.1" .. "weeklyTemplate.7", "breakRules.maxMinutes", "reminderMinutes",
  // ...) and its value as stored (null when the object holding it was not readable).
  struct Unread {
    QString member;
    boost::json::value stored;
  };

  bool enabled = false;
  ShiftTemplate weeklyTemplate;
  qint64 maxConcurrent = 2;
  qint64 maxMinutes = 30;
  qint64 maxBreaksPerShift = 1;
  QString allowance = QStringLiteral("MINUTES");
  QString whenFull = QStringLiteral("BOTH");
  qint64 reminderMinutes = 30;
  qint64 lateToleranceMinutes = 10;
  // In the order of the settings; its fields above hold their defaults.
  QList<Unread> unread;

  static ShiftSettingsDraft from(const boost::json::value& settings);
  // Unread members are written as stored.
  boost::json::object toJson() const;
  bool isUnread(const QString& member) const;
  // The user set the member: from now on it is written as the draft holds it.
  void markSet(const QString& member);
};

namespace shifts {

inline constexpr int kMaxBlocksPerDay = 12;

// "1" .. "7".
const QStringList& weekdayKeys();
// The choice codes with their labels, in order.
const QList<QPair<QString, QString>>& allowanceChoices();
const QList<QPair<QString, QString>>& whenFullChoices();

QString _choice(const boost::json::value& value, const QStringList& choices, const QString& fallback);
std::optional<QString> shiftSettingsProblem(const ShiftSettingsDraft& draft);
// The member names of the draft's unread members ("weeklyTemplate.1" and so on).
QString weekdayMember(const QString& day);
// "Kayıtlı Pazartesi vardiyaları okunamadı; değişiklik gönderilmedi. Ayarları yenileyip
// tekrar deneyin." and the like, for an unread member.
QString unreadSettingNote(const QString& member);
// The note of the first member still unread, which refuses a save; none when all read.
std::optional<QString> shiftSettingsUnread(const ShiftSettingsDraft& draft);
bool sameShiftSettings(const boost::json::value& a, const boost::json::value& b);
QString shiftSettingsPath(const QString& centerId);
boost::json::object shiftSettingsBody(const ShiftSettingsDraft& draft, const QString& expectedUpdatedAt);
void copyShiftDay(ShiftTemplate& weeklyTemplate, const QString& sourceDay, const QStringList& targetDays);

}  // namespace shifts
