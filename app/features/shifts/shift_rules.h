#pragma once
// What every shift view shares: the Monday-based week of the centre's local day (a fixed
// UTC+3, no daylight saving), date keys and Turkish labels, the summary texts of slots and
// couriers, the paths and bodies of the shift requests, the conflict test; and the one
// grammar of typed clock times with the rules of shift length and head count.
//
// A shift date is a QDate (a calendar date without a time zone). Records are the
// service's JSON objects read with the tolerant data:: readers. These functions hold no
// state and send nothing; the paths refuse an identifier that cannot be one path segment
// (empty, "." or ".."), as api::path does: such a path is never sent.

#include "kit/theme.h"

#include <boost/json.hpp>

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace shifts {

// ---- weeks and dates -----------------------------------------------------------------------
// The Monday of the local week that holds the instant, moved by seven days per unit of offset.
QDate shiftWeekStart(const QDateTime& instant, int weekOffset = 0);
// The seven days from that Monday.
QList<QDate> shiftWeekDays(QDate monday);
// (Monday key, Sunday key) of the week.
QPair<QString, QString> shiftWeekRange(const QDateTime& instant, int weekOffset);
// The days on which a one-off shift may be added: today to the Sunday of the week after next.
QList<QDate> oneOffShiftDays(const QDateTime& now);
// "2026-03-05".
QString shiftDateKey(QDate date);
// The date of "dddd-dd-dd" exactly, or none.
std::optional<QDate> parseShiftDate(const QString& text);

// ---- labels --------------------------------------------------------------------------------
QString weekdayName(int isoWeekday);             // "Pazartesi"
QString weekdayShortName(int isoWeekday);        // "Pzt"
QString monthName(int month);                    // "Ocak"
QString shiftDayMonth(QDate date);               // "5 Mart"
QString shiftDateLabel(const QString& dateKey);  // "Perşembe 5 Mart"
QString shiftWeekLabel(QDate monday);            // "2–8 Mart", "28 Nisan – 4 Mayıs", ...
QString shiftClock(const QString& instant);      // "09:30" in UTC+3, "" when not an instant
QString shiftRangeLabel(const boost::json::value& slot);
QString shiftFillLabel(const boost::json::value& slot);
bool shiftEndsNextDay(const QString& start, const QString& end);
QString courierShiftStatusLabel(const QString& status);
Tone courierShiftStatusTone(const QString& status);
QString breakReservationsLine(const boost::json::value& plan);
std::optional<boost::json::object> pendingShiftExtension(const boost::json::value& courierEntry);
int shiftPendingExtensions(const boost::json::value& slot);
QList<boost::json::object> shiftSlotsOn(const boost::json::value& plan, const QString& dateKey);

// ---- paths ---------------------------------------------------------------------------------
QString _c(const QString& centerId);
QString shiftPlanPath(const QString& centerId, const QString& from, const QString& to);
QString shiftsPath(const QString& centerId);
QString shiftSlotPath(const QString& centerId, const QString& slotId, const QString& action = QString());
QString shiftCourierPath(const QString& centerId, const QString& slotId, const QString& courierId,
                         const QString& action);

// ---- bodies and errors ---------------------------------------------------------------------
// The body with the slot's `updatedAt` as `expectedUpdatedAt` ("" when missing); a stamp
// that is not a text fails with api::unreadableReply().
boost::json::object shiftVersionBody(const boost::json::value& slot, boost::json::object body);
// The changed members (start, end, capacity, then expectedUpdatedAt), or none when nothing
// changed; fails as shiftVersionBody does.
std::optional<boost::json::object> shiftEditBody(const boost::json::value& slot, qint64 capacity, const QString& end,
                                                 const QString& start);
boost::json::object oneOffShiftBody(qint64 capacity, const QStringList& courierIds, const QString& dateKey,
                                    const QString& end, const QString& start);
bool isShiftConflict(std::exception_ptr error);

// ---- clock times and hours -----------------------------------------------------------------
inline constexpr int kMinShiftMinutes = 30;
inline constexpr int kMaxShiftMinutes = 960;
inline constexpr int kMaxCapacity = 200;

// "HH:MM" of a typed clock time ("9", "930", "9.30", "09:30"), or none.
std::optional<QString> normalizeShiftClock(const QString& text);
// Length in minutes of a shift between two normalised clocks, 1 to 1,440.
int shiftBlockMinutes(const QString& start, const QString& end);
// The first Turkish sentence that refuses the typed start, end and head count, or none.
std::optional<QString> shiftHoursProblem(const QString& start, const QString& end, const QString& capacity);
// The trimmed text read as a decimal integer (ASCII digits, optional sign), or none.
std::optional<qint64> readWholeNumber(const QString& text);

}  // namespace shifts
