#pragma once
// Tolerant readers of service records (Boost.JSON values), the one money text
// and money parser, the one time label, the search normalisation, the Turkish
// label table of service codes and field keys, and a few record predicates
// shared by order, courier and money views. Nothing here throws: a missing,
// null or ill-typed member gives an empty value or the documented fallback.

#include <QString>
#include <QStringList>

#include <boost/json.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace data {

namespace json = boost::json;

// A geographic point in memory (WGS84 degrees).
struct Point {
  double latitude = 0.0;
  double longitude = 0.0;
  friend bool operator==(const Point&, const Point&) = default;
};

// The member `key` of `record`, or a null value when it is missing. The
// reference stays valid as long as `record` is not changed.
const json::value& member(const json::object& record, std::string_view key);
// Same for a value that may not be an object at all.
const json::value& member(const json::value& record, std::string_view key);

// ---- Readers -------------------------------------------------------------
// The fallback for null, else the value's own text form (numbers in their
// decimal text: 12.0 stays "12.0", a double is written with a point and never an
// exponent, in the fewest digits that read back to it, so 1e21 is
// "1000000000000000000000.0"; booleans "true"/"false"; objects and lists their
// compact JSON). Never trimmed.
QString textOf(const json::value& value, const QString& fallback = {});
// The text of each item of a list (textOf); empty for anything but a list.
QStringList textsOf(const json::value& list);
// A number truncated towards zero; otherwise the text parsed as a decimal
// integer; otherwise the fallback.
std::int64_t integer(const json::value& value, std::int64_t fallback = 0);
// A number as a double; otherwise the text parsed as a double (dot only).
double number(const json::value& value, double fallback = 0.0);
// A copy of the object, or an empty object.
json::object obj(const json::value& value);
// Copies of the object elements of a list, others dropped; else empty.
json::array rows(const json::value& value);
// Whether two ids name the same record: equal and not empty (a record without an id
// names no record, not every other record without one).
bool sameId(const QString& a, const QString& b);
// Whether the id member of a record (its text) names the record `id`.
bool sameId(const json::value& idMember, const QString& id);
// The point of an object with `latitude` and `longitude`, when both read as
// finite numbers within ±90 / ±180.
std::optional<Point> point(const json::value& value);
// {"latitude": …, "longitude": …} as doubles, in that order.
json::object pointJson(const Point& point);

// ---- Money and time ------------------------------------------------------
// Amounts are read by kurus::of alone (core/kurus.h) and written by one of three writers
// here: moneyKurus (a figure standing alone), moneyInput (the text an editor opens with)
// and moneyDigits, the one grouping, which statement_words wraps for its sentences.
//
// "₺1.234,56" for 123456 kuruş; the minus goes before the symbol. "—" for a figure
// kurus::of cannot read (beyond the 64-bit range, a text that is not whole digits, a
// boolean, an object or a list).
QString money(const json::value& value);
// Same for an amount already read.
QString moneyKurus(std::int64_t kurus);
// Same for an amount read with kurus::of (std::optional<std::int64_t>): "—" for none.
QString moneyOf(const std::optional<std::int64_t>& amount);
// The magnitude of an amount in lira, grouped: "1.234,56" for 123456 and for -123456.
// The sign and the currency are the caller's to place.
QString moneyDigits(std::int64_t kurus);
// The text a money editor opens with, which parseMoney reads back to the same amount:
// "85,00" for 8500, "-1,50" for -150, "1234,56" for 123456 (no grouping).
QString moneyInput(std::int64_t kurus);
// The kuruş amount of a typed Turkish money text, or none when refused.
std::optional<std::int64_t> parseMoney(const QString& text);
// The Europe/Istanbul label of the ISO-8601 instant in the value's text:
// "dd MMM yyyy · HH:mm", or "HH:mm:ss" with timeOnly; "—" when it does not parse.
QString dateLabel(const json::value& value, bool timeOnly = false);
// The instant of the value's text as QDateTime::fromString(text, Qt::ISODateWithMs) reads
// it, in milliseconds since the epoch; none when it does not read. The service's own UTC
// form ("2026-03-10T09:05:00.000Z", with or without the milliseconds) is read without
// making a text or a date object.
std::optional<std::int64_t> isoInstantMs(const json::value& value);

// ---- Labels, search, predicates -----------------------------------------
// The Turkish label of a service code or field key. Unlisted codes give
// "Diğer", unlisted field keys "Alan", anything else is returned unchanged.
QString label(const QString& key);
// The number of entries in the label table.
int labelTableSize();
// Turkish-folded lower case: "Işık Çağ" -> "isik cag".
QString searchKey(const QString& text);

QString address(const json::value& record, std::string_view memberName);
QString orderLabel(const json::value& order);
// "District, Neighbourhood" with the neighbourhood word dropped; "" without a district.
QString areaLabel(const json::value& components);
QString shortNeighborhood(const QString& name);
bool activeOrder(const json::value& order);
bool marketplaceFulfilled(const json::value& order);
bool courierBagFull(const json::value& courier);
std::int64_t automaticCourierCapacity(const json::value& center);

}  // namespace data

// The view of an order's failed or pending hand-over of a status to its marketplace.
struct MarketplaceOutboundIssueView {
  bool critical = true;
  QString title;
  QString summary;
  QString detail;
  friend bool operator==(const MarketplaceOutboundIssueView&, const MarketplaceOutboundIssueView&) = default;
};

namespace data {
std::optional<MarketplaceOutboundIssueView> marketplaceOutboundIssue(const json::value& order);
QString cashReturnLine(const json::value& record);
QString cashReturnStatusLabel(const json::value& record);
}  // namespace data
