/*
 * Reads members out of JSON records and turns them into the texts, numbers, amounts, coordinates,
 * times and Turkish labels that the views show. A lookup gives a shared null for whatever is
 * missing, so nested reads need no checks in between; textOf and tryInteger then decide what a
 * value reads as. Amounts are whole kuruş throughout: kurus::of takes them from JSON, parseMoney
 * from typed text, and the money functions write them out. Unreadable input ends as an empty
 * optional, the caller's fallback or a dash. The only state is constants built on first use.
 */
#include "core/data.h"

#include "core/kurus.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace data {

namespace detail {
// The label table lives in data_labels.cpp.
const QString* findLabel(const QString& key);
int labelCount();
}  // namespace detail

namespace {

// One static null, so that member() can return a reference for a missing key without pointing at a
// temporary.
const json::value& nullValue() {
  static const json::value kNull;
  return kNull;
}

// The decimal text of a double with a point and never an exponent: the fewest significant
// digits that read back to the same double, placed around the point with zeros as needed,
// and ".0" kept for whole numbers so that 12.0 and 12 stay apart (1e21 is
// "1000000000000000000000.0", 1e-7 "0.0000001", -0.0 "-0.0").
QString doubleText(double d) {
  // NaN and infinity have to leave here: their to_chars form has no exponent part, and the code
  // below relies on finding an 'e'.
  if (std::isnan(d)) return QStringLiteral("NaN");
  if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  // The shortest form that reads back, as "-1.2345e+02": its digits and its exponent.
  char buf[64];
  // The shortest scientific form of a double needs about 24 characters at most, so 64 always
  // suffice and the error code is not looked at.
  const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view form(buf, static_cast<std::size_t>(res.ptr - buf));
  const bool negative = form.front() == '-';
  if (negative) form.remove_prefix(1);
  const std::size_t e = form.find('e');
  std::string digits;
  for (const char c : form.substr(0, e))
    if (c != '.') digits += c;
  std::string_view exponentText = form.substr(e + 1);
  // from_chars accepts a minus sign but not a plus, and to_chars writes "e+02".
  if (exponentText.front() == '+') exponentText.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  // The point stands after the first `point` digits.
  const long point = long(exponent) + 1;
  std::string out = negative ? "-" : "";
  // For 1.5e-3 the digits are "15" and point is -2, which gives "0." + "00" + "15" = "0.0015".
  if (point <= 0) {
    out += "0.";
    out.append(std::size_t(-point), '0');
    out += digits;
  } else if (std::size_t(point) >= digits.size()) {
    // For 1.2e3 the digits are "12" and point is 4, so two zeros follow: "1200.0".
    out += digits;
    out.append(std::size_t(point) - digits.size(), '0');
    out += ".0";
  } else {
    // For 1.2345e2 point is 3, which splits "12345" into "123.45".
    out += digits.substr(0, std::size_t(point));
    out += '.';
    out += digits.substr(std::size_t(point));
  }
  return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

// Accepts an optional sign and decimal digits, with white space around them, and nothing else; a
// figure beyond 64 bits gives no value.
std::optional<std::int64_t> parseInteger(const QString& raw) {
  const QString t = raw.trimmed();
  if (t.isEmpty()) return std::nullopt;
  QByteArray bytes = t.toLatin1();
  // Characters outside Latin-1 may be dropped or replaced by a question mark. A dropped one shows
  // in the length, a replaced one stops the parse below.
  if (t.size() != bytes.size()) return std::nullopt;
  const char* begin = bytes.constData();
  const char* end = begin + bytes.size();
  // from_chars knows no leading plus, so it is skipped by hand. The check for a following minus
  // keeps "+-5" from reading as -5.
  if (*begin == '+') {
    ++begin;
    if (begin == end || *begin == '-') return std::nullopt;
  }
  std::int64_t out = 0;
  auto res = std::from_chars(begin, end, out, 10);
  // The parse must reach the end: "12,5" stops at the comma and is refused instead of reading as
  // 12.
  if (res.ec != std::errc() || res.ptr != end) return std::nullopt;
  return out;
}

std::optional<double> parseDouble(const QString& raw) {
  const QString t = raw.trimmed();
  if (t.isEmpty()) return std::nullopt;
  QByteArray bytes = t.toLatin1();
  if (t.size() != bytes.size()) return std::nullopt;
  // These are the spellings doubleText writes, so its output for non-finite numbers reads back.
  // Callers that need a finite number check for it themselves, as point() does.
  if (bytes == "Infinity" || bytes == "+Infinity") return std::numeric_limits<double>::infinity();
  if (bytes == "-Infinity") return -std::numeric_limits<double>::infinity();
  if (bytes == "NaN") return std::numeric_limits<double>::quiet_NaN();
  const char* begin = bytes.constData();
  const char* end = begin + bytes.size();
  if (*begin == '+') {
    ++begin;
    if (begin == end || *begin == '-') return std::nullopt;
  }
  // Only plain decimal and exponent forms; no hexadecimal, no inf/nan spellings.
  for (const char* p = begin; p != end; ++p) {
    const char c = *p;
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
  }
  double out = 0;
  auto res = std::from_chars(begin, end, out, std::chars_format::general);
  // A number too large for a double, such as "1e999", reports an error here and gives no value
  // instead of infinity.
  if (res.ec != std::errc() || res.ptr != end) return std::nullopt;
  return out;
}

std::optional<std::int64_t> tryInteger(const json::value& value) {
  switch (value.kind()) {
    case json::kind::int64:
      return value.get_int64();
    case json::kind::uint64: {
      // Beyond the signed range is no value, as for a double out of range: a clamped
      // figure would be shown as if it were the service's.
      const auto u = value.get_uint64();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
      return static_cast<std::int64_t>(u);
    }
    case json::kind::double_: {
      // Cut toward zero: 12.9 becomes 12 and -12.9 becomes -12. The range check has to come before
      // the cast, which is undefined for a value that does not fit.
      const double d = std::trunc(value.get_double());
      // 2^63 is exactly representable; anything at or beyond it does not fit.
      if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return std::nullopt;
      return static_cast<std::int64_t>(d);
    }
    case json::kind::null:
      return std::nullopt;
    default:
      // Strings are parsed as text. Booleans, objects and lists come this way as well, and their
      // text forms never parse as an integer.
      return parseInteger(textOf(value));
  }
}

// "1.234.567" for 1234567: groups of three digits with a dot between them.
QString groupedDigits(std::uint64_t whole) {
  QString digits = QString::number(whole);
  QString out;
  out.reserve(digits.size() + digits.size() / 3);
  const int n = digits.size();
  for (int i = 0; i < n; ++i) {
    // A dot goes in wherever the digits still to come are a multiple of three. With the 7 digits
    // of 1234567 that is before index 1 and index 4.
    if (i > 0 && (n - i) % 3 == 0) out += QLatin1Char('.');
    out += digits[i];
  }
  return out;
}

QString text(const json::value& record, std::string_view key) { return textOf(member(record, key)); }

}  // namespace

// The reference points into the record, or to the shared null. It holds only while the record
// lives unchanged, so do not pass a temporary and keep the result.
const json::value& member(const json::object& record, std::string_view key) {
  if (const json::value* v = record.if_contains(key)) return *v;
  return nullValue();
}

// Anything but an object acts as a record without members, which is what lets calls be nested, as
// in member(member(a, "x"), "y").
const json::value& member(const json::value& record, std::string_view key) {
  if (const json::object* o = record.if_object()) return member(*o, key);
  return nullValue();
}

QStringList textsOf(const json::value& list) {
  QStringList out;
  if (list.is_array())
    for (const json::value& v : list.as_array()) out << textOf(v);
  return out;
}

QString textOf(const json::value& value, const QString& fallback) {
  switch (value.kind()) {
    case json::kind::null:
      return fallback;
    case json::kind::string: {
      const json::string& s = value.get_string();
      return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    }
    case json::kind::int64:
      return QString::number(value.get_int64());
    case json::kind::uint64:
      return QString::number(value.get_uint64());
    case json::kind::double_:
      return doubleText(value.get_double());
    case json::kind::bool_:
      return value.get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    case json::kind::object:
    case json::kind::array:
      // Containers read as their compact JSON, not as the fallback; only null gives the fallback.
      return QString::fromStdString(json::serialize(value));
  }
  return fallback;
}

std::int64_t integer(const json::value& value, std::int64_t fallback) {
  // The fallback covers null, unreadable text and figures out of range alike. Call tryInteger
  // where these must be told apart from a real number.
  return tryInteger(value).value_or(fallback);
}

double number(const json::value& value, double fallback) {
  switch (value.kind()) {
    case json::kind::int64:
      return static_cast<double>(value.get_int64());
    case json::kind::uint64:
      return static_cast<double>(value.get_uint64());
    case json::kind::double_:
      return value.get_double();
    case json::kind::null:
      return fallback;
    default:
      return parseDouble(textOf(value)).value_or(fallback);
  }
}

json::object obj(const json::value& value) {
  if (const json::object* o = value.if_object()) return *o;
  return {};
}

// Elements that are not objects are left out, so a position in the result need not match the
// position in the source list.
json::array rows(const json::value& value) {
  json::array out;
  if (const json::array* a = value.if_array()) {
    out.reserve(a->size());
    for (const json::value& v : *a)
      if (v.is_object()) out.emplace_back(v.get_object());
  }
  return out;
}

// Two empty ids do not match, or records without an id would all count as the same one.
bool sameId(const QString& a, const QString& b) { return !a.isEmpty() && a == b; }

bool sameId(const json::value& idMember, const QString& id) { return sameId(textOf(idMember), id); }

std::optional<Point> point(const json::value& value) {
  const json::object* o = value.if_object();
  if (!o) return std::nullopt;
  // A number member reads as itself (its shortest text form parses back to the
  // same double); anything else goes through its text.
  auto coordinate = [](const json::value& v) -> std::optional<double> {
    if (v.is_double()) return v.get_double();
    if (v.is_int64()) return static_cast<double>(v.get_int64());
    if (v.is_uint64()) return static_cast<double>(v.get_uint64());
    if (v.is_null()) return std::nullopt;
    return parseDouble(textOf(v));
  };
  const auto lat = coordinate(member(*o, "latitude"));
  const auto lng = coordinate(member(*o, "longitude"));
  if (!lat || !lng) return std::nullopt;
  // Must come before the range check: comparisons with NaN are false, so NaN would pass the limits
  // below.
  if (!std::isfinite(*lat) || !std::isfinite(*lng)) return std::nullopt;
  if (std::fabs(*lat) > 90.0 || std::fabs(*lng) > 180.0) return std::nullopt;
  return Point{*lat, *lng};
}

json::object pointJson(const Point& p) {
  json::object out;
  out["latitude"] = p.latitude;
  out["longitude"] = p.longitude;
  return out;
}

namespace {

// The magnitude of an amount, worked out unsigned: the most negative amount has no signed one.
std::uint64_t magnitudeOf(std::int64_t kurus) {
  // Unsigned subtraction wraps, so -5 gives 5 and the lowest int64 gives 2^63, where negating the
  // signed value would overflow.
  return kurus < 0 ? 0 - static_cast<std::uint64_t>(kurus) : static_cast<std::uint64_t>(kurus);
}

void appendCents(QString& out, std::uint64_t magnitude) {
  const int cents = static_cast<int>(magnitude % 100);
  out += QLatin1Char(',');
  // Both digits are written, so 5 kuruş become ",05" and not ",5".
  out += QLatin1Char(static_cast<char>('0' + cents / 10));
  out += QLatin1Char(static_cast<char>('0' + cents % 10));
}

}  // namespace

// Drops the sign: -123456 gives "1.234,56". moneyKurus puts the minus in front of the currency
// sign, as in "-₺1.234,56".
QString moneyDigits(std::int64_t kurus) {
  const std::uint64_t abs = magnitudeOf(kurus);
  QString out = groupedDigits(abs / 100);
  appendCents(out, abs);
  return out;
}

QString moneyKurus(std::int64_t kurus) {
  QString out;
  if (kurus < 0) out += QLatin1Char('-');
  out += QChar(0x20BA);
  out += moneyDigits(kurus);
  return out;
}

// No currency sign and no grouping, so 123456 gives "1234,56", a form parseMoney reads back.
QString moneyInput(std::int64_t kurus) {
  const std::uint64_t abs = magnitudeOf(kurus);
  QString out;
  if (kurus < 0) out += QLatin1Char('-');
  out += QString::number(abs / 100);
  appendCents(out, abs);
  return out;
}

QString moneyOf(const std::optional<std::int64_t>& amount) {
  return amount ? moneyKurus(*amount) : QStringLiteral("—");
}

// A missing or null figure counts as 0 and shows as "₺0,00", while an unreadable one shows as a
// dash.
QString money(const json::value& value) { return moneyOf(kurus::of(value)); }

std::optional<std::int64_t> parseMoney(const QString& input) {
  static const QRegularExpression kCommaForm(
      QStringLiteral("^-?([0-9]{1,3}(\\.[0-9]{3})+|[0-9]+)(,[0-9]{1,2})?$"));
  static const QRegularExpression kDotDecimal(QStringLiteral("^-?[0-9]+\\.[0-9]{1,2}$"));
  static const QRegularExpression kThousands(QStringLiteral("^-?([0-9]{1,3}(\\.[0-9]{3})+|[0-9]+)$"));
  static const QRegularExpression kFinal(QStringLiteral("^-?[0-9]+(\\.[0-9]{1,2})?$"));

  QString t;
  const QString trimmed = input.trimmed();
  t.reserve(trimmed.size());
  for (QChar c : trimmed) {
    // White space is dropped inside the text too, so "₺ 1 234,50" is read as "1234,50".
    if (c == QChar(0x20BA) || c.isSpace()) continue;
    t += c;
  }
  // A comma settles the reading: it is the decimal mark and the dots are grouping. "1.234,5"
  // becomes "1234.5", in the end 123450 kuruş.
  if (t.contains(QLatin1Char(','))) {
    if (!kCommaForm.match(t).hasMatch()) return std::nullopt;
    t.remove(QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
  } else if (!kDotDecimal.match(t).hasMatch()) {
    // Without a comma, the digits after a dot decide. "12.50" was taken as a decimal above and
    // gives 1250 kuruş; "1.234" has three, so its dot is grouping and it gives 123400. "1.2345"
    // fits neither form and is refused.
    if (!kThousands.match(t).hasMatch()) return std::nullopt;
    t.remove(QLatin1Char('.'));
  }
  if (!kFinal.match(t).hasMatch()) return std::nullopt;

  // The sign is kept apart because the whole part may be 0: "-0,50" has to give -50, and a parsed
  // 0 cannot carry the minus.
  const bool negative = t.startsWith(QLatin1Char('-'));
  const QString body = negative ? t.mid(1) : t;
  const int dot = body.indexOf(QLatin1Char('.'));
  const QString wholeText = dot < 0 ? body : body.left(dot);
  QString fraction = dot < 0 ? QString() : body.mid(dot + 1);
  const auto whole = parseInteger(wholeText);
  // Amounts beyond what fits in signed 64-bit kuruş are refused.
  constexpr std::int64_t kMaxWhole = (std::numeric_limits<std::int64_t>::max() - 99) / 100;
  // The limit leaves room for 99 kuruş on top, so neither the sum nor its negation below can
  // overflow.
  if (!whole || *whole > kMaxWhole) return std::nullopt;
  std::int64_t cents = 0;
  if (!fraction.isEmpty()) {
    while (fraction.size() < 2) fraction += QLatin1Char('0');
    // Padded to two digits first, so "12,5" counts 50 kuruş and not 5.
    cents = fraction.toInt();
  }
  const std::int64_t amount = *whole * 100 + cents;
  return negative ? -amount : amount;
}

namespace {

// Two digits at text[at], or -1.
int twoDigits(std::string_view text, size_t at) {
  // There is no bounds check here; the caller must make sure that at + 1 lies inside the text.
  const char a = text[at], b = text[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

// The instant of a UTC time written as the service writes it, "2026-03-10T09:05:00Z" or
// with milliseconds ("…:00.000Z"), in milliseconds since the epoch; none for any other
// form, which the caller reads the general way.
std::optional<std::int64_t> plainUtcInstant(std::string_view text) {
  // The two accepted lengths come first, because the fixed positions read below rely on them.
  if (text.size() != 20 && text.size() != 24) return std::nullopt;
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' || text.back() != 'Z')
    return std::nullopt;
  const int century = twoDigits(text, 0), yy = twoDigits(text, 2), month = twoDigits(text, 5), day = twoDigits(text, 8);
  const int hour = twoDigits(text, 11), minute = twoDigits(text, 14), second = twoDigits(text, 17);
  if (century < 0 || yy < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59)
    return std::nullopt;
  int millis = 0;
  if (text.size() == 24) {
    if (text[19] != '.') return std::nullopt;
    const int high = twoDigits(text, 20);
    const char last = text[22];
    if (high < 0 || last < '0' || last > '9') return std::nullopt;
    millis = high * 10 + (last - '0');
  }
  const int year = century * 100 + yy;
  // Earlier years take the general way, so the day arithmetic below deals only with non-negative
  // numbers.
  if (year < 1970) return std::nullopt;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The upper limit of the day depends on the month and the leap year: 29 February passes in 2028
  // and is refused in 2026. The month was checked above, so the index is in range.
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return std::nullopt;
  // Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
  const int y = month <= 2 ? year - 1 : year;
  // January and February count to the year before, so years start in March and a leap day comes
  // last. Years are grouped in eras of 400, after which the calendar repeats.
  const int era = y / 400;
  const int yearOfEra = y - era * 400;
  // Days since 1 March, with March as month 0. The fraction 153/5 follows the month lengths: 10
  // March gives 0 + 9 = 9, and 1 April gives (153 + 2) / 5 = 31.
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era has 146097 days, and 719468 days lie between 1 March of year 0 and 1970-01-01. For
  // 2026-03-10 this is 5 * 146097 + 9505 - 719468 = 20522.
  const std::int64_t days = std::int64_t(era) * 146097 + dayOfEra - 719468;
  return ((days * 24 + hour) * 60 + minute) * 60'000 + std::int64_t(second) * 1000 + millis;
}

}  // namespace

std::optional<std::int64_t> isoInstantMs(const json::value& value) {
  if (const auto* s = value.if_string()) {
    // The fixed form is worked out by hand, without building a QString or a QDateTime; other forms
    // fall through to Qt's parser.
    if (auto plain = plainUtcInstant(*s)) return plain;
  }
  const QDateTime at = QDateTime::fromString(textOf(value), Qt::ISODateWithMs);
  if (!at.isValid()) return std::nullopt;
  return at.toMSecsSinceEpoch();
}

QString dateLabel(const json::value& value, bool timeOnly) {
  static const QString kDash = QString(QChar(0x2014));
  if (value.is_null()) return kDash;
  QString t = textOf(value).trimmed();
  if (t.isEmpty()) return kDash;
  // A space between date and time is a common ISO-8601 variant.
  if (t.size() > 10 && t[10] == QLatin1Char(' ')) t[10] = QLatin1Char('T');
  // More than three fractional digits: keep milliseconds only.
  static const QRegularExpression kLongFraction(QStringLiteral("(T\\d{2}:\\d{2}:\\d{2}\\.\\d{3})\\d+"));
  // Runs after the space has become a 'T', since the pattern looks for that letter.
  // "T09:05:00.123456Z" becomes "T09:05:00.123Z".
  t.replace(kLongFraction, QStringLiteral("\\1"));
  QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!dt.isValid()) return kDash;
  static const QTimeZone kIstanbul(QByteArrayLiteral("Europe/Istanbul"));
  // Without time zone data for Istanbul a fixed offset of three hours is used, so 09:05 UTC still
  // shows as 12:05.
  const QDateTime local = kIstanbul.isValid() ? dt.toTimeZone(kIstanbul) : dt.toOffsetFromUtc(3 * 3600);
  static const QLocale kTurkish(QLocale::Turkish, QLocale::Turkey);
  return kTurkish.toString(local, timeOnly ? QStringLiteral("HH:mm:ss")
                                           : QStringLiteral("dd MMM yyyy \u00B7 HH:mm"));
}

QString label(const QString& key) {
  // The table has the first word. The patterns below only catch keys it lacks, so that raw
  // identifiers do not reach the screen: "NEW_CODE" reads "Diğer", "someField" reads "Alan", and
  // other text comes back unchanged.
  if (const QString* hit = detail::findLabel(key)) return *hit;
  static const QRegularExpression kCode(QStringLiteral("^[A-Z][A-Z0-9]*(_[A-Z0-9]+)*$"));
  static const QRegularExpression kField(QStringLiteral("^[a-z][A-Za-z0-9]*$"));
  if (kCode.match(key).hasMatch()) return QStringLiteral("Diğer");
  if (kField.match(key).hasMatch()) return QStringLiteral("Alan");
  return key;
}

int labelTableSize() { return detail::labelCount(); }

// Folds case and Turkish letters so that "IŞIK", "ışık" and "isik" give the same key. Both the
// searched text and the query must go through it.
QString searchKey(const QString& text) {
  QString t = text;
  // Both capital forms of i are replaced before toLower, which is not tied to Turkish and would
  // turn the dotted capital into an i with a combining dot.
  t.replace(QChar(0x0130), QLatin1Char('i'));
  t.replace(QLatin1Char('I'), QChar(0x0131));
  t = t.toLower();
  QString out;
  out.reserve(t.size());
  for (QChar c : t) {
    switch (c.unicode()) {
      case 0x0131: out += QLatin1Char('i'); break;
      case 0x015F: out += QLatin1Char('s'); break;
      case 0x011F: out += QLatin1Char('g'); break;
      case 0x00FC: out += QLatin1Char('u'); break;
      case 0x00F6: out += QLatin1Char('o'); break;
      case 0x00E7: out += QLatin1Char('c'); break;
      default: out += c;
    }
  }
  return out;
}

QString address(const json::value& record, std::string_view memberName) {
  const json::value& full = member(member(record, memberName), "fullText");
  // Covers a missing address as well as a null text. An empty text is not null and comes back
  // empty.
  if (full.is_null()) return QStringLiteral("Adres bilgisi yok");
  return textOf(full);
}

QString orderLabel(const json::value& order) {
  const json::value& code = member(order, "displayCode");
  if (!code.is_null()) return textOf(code);
  return text(order, "id");
}

bool activeOrder(const json::value& order) {
  const QString status = text(order, "status");
  // Active means not finished: a status unknown to this code counts as active.
  return status != QLatin1String("DELIVERED") && status != QLatin1String("CANCELLED");
}

bool marketplaceFulfilled(const json::value& order) {
  return !member(order, "marketplaceFulfillment").is_null() ||
         text(order, "marketplaceDeliveryType") == QLatin1String("GO");
}

bool courierBagFull(const json::value& courier) {
  return text(member(courier, "offerSuppression"), "reason") == QLatin1String("BAG_FULL");
}

std::int64_t automaticCourierCapacity(const json::value& center) {
  // A stated 0 is a value and is returned. The next source is tried only when this one is missing
  // or unreadable, and 3 applies when both are.
  if (auto direct = tryInteger(member(center, "maxActivePackagesPerCourier"))) return *direct;
  if (auto nested = tryInteger(member(member(center, "automaticOfferSettings"), "maxPackagesPerCourier")))
    return *nested;
  return 3;
}

std::optional<MarketplaceOutboundIssueView> marketplaceOutboundIssue(const json::value& order) {
  const json::value& issue = member(order, "marketplaceOutboundIssue");
  if (!issue.is_object()) return std::nullopt;
  // RETRYING is the only state shown as still under way; any other state makes the issue critical.
  const bool retrying = text(issue, "state") == QLatin1String("RETRYING");
  const QString action = text(issue, "action");
  // This general word stays when the action is none of those listed below.
  QString word = QStringLiteral("Sipariş bilgisi");
  if (action == QLatin1String("PREPARED")) word = QStringLiteral("Hazır bilgisi");
  else if (action == QLatin1String("SHIPPED")) word = QStringLiteral("Yola çıktı bilgisi");
  else if (action == QLatin1String("DELIVERED")) word = QStringLiteral("Teslim bilgisi");
  else if (action == QLatin1String("CANCEL")) word = QStringLiteral("İptal bilgisi");
  MarketplaceOutboundIssueView view;
  view.critical = !retrying;
  view.title = view.critical ? QStringLiteral("Pazaryeri güncellenemedi") : QStringLiteral("Pazaryerine iletiliyor");
  view.summary = word + (view.critical ? QStringLiteral(" pazaryerine iletilemedi") : QStringLiteral(" pazaryerine iletiliyor"));
  view.detail = text(issue, "message").trimmed();
  if (view.detail.isEmpty())
    view.detail = retrying ? QStringLiteral("Otomatik olarak yeniden deneniyor.")
                           : QStringLiteral("Pazaryeri panelinden siparişi kontrol edin.");
  return view;
}

QString cashReturnStatusLabel(const json::value& record) {
  const QString status = text(record, "status");
  if (status == QLatin1String("APPLIED")) {
    // Asked before decidedAt, so an entry the restaurant recorded itself keeps this wording even
    // if it also has a decision time.
    if (text(record, "recordedBy") == QLatin1String("RESTAURANT")) return QStringLiteral("Restoran teslim aldığını kaydetti");
    const json::value& decided = member(record, "decidedAt");
    if (decided.is_string() && !decided.get_string().empty()) return QStringLiteral("Restoran onayladı");
    return QStringLiteral("Restorana teslim edildi");
  }
  if (status == QLatin1String("PENDING_CONFIRMATION")) return QStringLiteral("Restoranın onayı bekleniyor");
  if (status == QLatin1String("REJECTED")) return QStringLiteral("Restoran almadığını bildirdi");
  if (status == QLatin1String("DECLARED")) return QStringLiteral("Merkeze teslim bildirildi · merkezin kaydı bekleniyor");
  if (status == QLatin1String("WITHDRAWN")) return QStringLiteral("Yerine yeni teslim kaydı girildi");
  // A status not handled above goes to the label table, and from there to "Diğer" if it looks like
  // a code.
  return label(status);
}

QString cashReturnLine(const json::value& record) {
  QStringList parts;
  // The line starts like "10 Mar 2026 · 12:05 · Merkeze ₺150,00" and goes on with the status and,
  // where there is one, the difference.
  parts << dateLabel(member(record, "recordedAt"));
  const bool applied = text(record, "status") == QLatin1String("APPLIED");
  const QString where = text(record, "destination") == QLatin1String("CENTER") ? QStringLiteral("Merkeze")
                                                                              : QStringLiteral("Restorana");
  // The applied figure counts only once the status is APPLIED; before that the declared amount is
  // shown. A destination other than CENTER reads as the restaurant.
  parts << where + QLatin1Char(' ') + money(member(record, applied ? "appliedKurus" : "amountKurus"));
  parts << cashReturnStatusLabel(record);
  // (a difference beyond the 64-bit range is not 0: its clause stays, with "—")
  const json::value& difference = member(record, "differenceKurus");
  if (const kurus::Amount d = kurus::of(difference); !d || *d > 0)
    parts << QStringLiteral("sipariş tutarı ") + money(difference) + QStringLiteral(" düşürüldü");
  return parts.join(QStringLiteral(" · "));
}

QString shortNeighborhood(const QString& name) {
  static const QRegularExpression word(QStringLiteral("\\s+(Mahallesi|Mah\\.?)$"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::UseUnicodePropertiesOption);
  QString shortened = name;
  shortened.remove(word);
  shortened = shortened.trimmed();
  // "Moda Mah." becomes "Moda". If nothing but the suffix was there, as in " Mahallesi", the name
  // is kept so the label is not empty.
  return shortened.isEmpty() ? name.trimmed() : shortened;
}

QString areaLabel(const boost::json::value& components) {
  const QString district = textOf(member(components, "district")).trimmed();
  // A neighborhood without its district gives an empty label, not the neighborhood alone.
  if (district.isEmpty()) return {};
  const QString neighborhood = textOf(member(components, "neighborhood")).trimmed();
  if (neighborhood.isEmpty()) return district;
  return district + QStringLiteral(", ") + shortNeighborhood(neighborhood);
}

}  // namespace data

namespace kurus {

Amount of(const boost::json::value& value) {
  // Null needs its own case, because tryInteger gives no value for it. A number 12.9 reads as 12,
  // while the text "12.9" is unreadable.
  switch (value.kind()) {
    case boost::json::kind::null:
      // Missing or null: the record states no figure, which counts as 0.
      return std::int64_t{0};
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_:
    case boost::json::kind::string:
      // A number's fraction is cut toward zero; a text reads only as whole decimal digits
      // ("12,5", "abc" are unreadable, never 0); beyond the 64-bit range is no value.
      return data::tryInteger(value);
    default:
      // A boolean, an object or a list is no figure.
      return std::nullopt;
  }
}

}  // namespace kurus
