/*
 * Turns decimal text into a double and back without using the locale. Reading scans the text by
 * hand into a plain character buffer, counting digits on the way, and leaves the conversion to
 * std::from_chars; the counts settle what an out-of-range result becomes. Writing goes through
 * shortest, with formatNumber choosing the form by magnitude and formatReal adding a fractional
 * part. The functions share no state.
 */
#include "tilvex/style/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace tilvex::number_text {

std::optional<double> parseDecimal(QStringView text) {
  text = text.trimmed();
  const qsizetype n = text.size();
  if (n == 0 || n > 4096) return std::nullopt;
  std::string buf;
  buf.reserve(size_t(n));
  qsizetype i = 0;
  bool negative = false;
  if (text[0] == u'+' || text[0] == u'-') {
    negative = text[0] == u'-';
    ++i;
  }
  auto isDigit = [&](qsizetype k) { return k < n && text[k] >= u'0' && text[k] <= u'9'; };
  qsizetype intDigits = 0, fracDigits = 0;
  qsizetype firstSignificant = -1;  // decimal magnitude estimate for overflow decisions
  qsizetype leadingIntDigits = 0;   // integer digits after leading zeros
  bool seenNonZero = false;
  // std::from_chars takes a leading minus but no plus, so a plus sign is accepted above and left
  // out of the buffer.
  if (negative) buf.push_back('-');
  while (isDigit(i)) {
    const char c = char(text[i].unicode());
    if (c != '0') seenNonZero = true;
    if (seenNonZero) ++leadingIntDigits;
    buf.push_back(c);
    ++i;
    ++intDigits;
  }
  qsizetype fracLeadingZeros = 0;
  if (i < n && text[i] == u'.') {
    buf.push_back('.');
    ++i;
    while (isDigit(i)) {
      const char c = char(text[i].unicode());
      // Zeros count only while no nonzero digit has come before, the integer part included:
      // "0.0012" gives 2, "10.05" gives 0.
      if (!seenNonZero) {
        if (c == '0') ++fracLeadingZeros;
        else seenNonZero = true;
      }
      buf.push_back(c);
      ++i;
      ++fracDigits;
    }
  }
  (void)firstSignificant;
  if (intDigits + fracDigits == 0) return std::nullopt;
  long long exponent = 0;
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    buf.push_back('e');
    ++i;
    bool expNegative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
      expNegative = text[i] == u'-';
      if (expNegative) buf.push_back('-');
      ++i;
    }
    if (!isDigit(i)) return std::nullopt;
    while (isDigit(i)) {
      buf.push_back(char(text[i].unicode()));
      // Stops growing once it reaches 100000, which avoids overflow on long exponents and still
      // outweighs the digit counts, bounded by the 4096 character limit.
      if (exponent < 100000) exponent = exponent * 10 + (text[i].unicode() - u'0');
      ++i;
    }
    if (expNegative) exponent = -exponent;
  }
  if (i != n) return std::nullopt;
  double value = 0;
  const auto res = std::from_chars(buf.data(), buf.data() + buf.size(), value);
  if (res.ec == std::errc::result_out_of_range) {
    if (!seenNonZero) return negative ? -0.0 : 0.0;
    // Decimal exponent of the leading significant digit decides overflow or underflow.
    const long long magnitude =
        (leadingIntDigits > 0 ? leadingIntDigits - 1 : -(fracLeadingZeros + 1)) + exponent;
    // Traced: "1e400" gives 0 + 400 = 400 and so infinity, "0.001e-400" gives -3 - 400 = -403 and
    // so zero.
    const double v = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -v : v;
  }
  if (res.ec != std::errc() || res.ptr != buf.data() + buf.size()) return std::nullopt;
  return value;
}

namespace {

QString shortest(double value, std::chars_format fmt) {
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, fmt);
  if (res.ec != std::errc()) return QString();
  return QString::fromLatin1(buf, int(res.ptr - buf));
}

}  // namespace

QString formatNumber(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  if (value == std::round(value)) {
    // The bounds are -2^63 and 2^63, the range in which the cast to long long is defined. Negative
    // zero passes through the cast and comes out as "0".
    if (value >= -9.2233720368547758e18 && value < 9.2233720368547758e18)
      return QString::number(static_cast<long long>(value));
    return shortest(value, std::chars_format::fixed);
  }
  if (std::fabs(value) < 1e-6) {
    // "1e-07" -> "1e-7"
    QString s = shortest(value, std::chars_format::scientific);
    const qsizetype e = s.indexOf(u'e');
    if (e >= 0) {
      QString mantissa = s.left(e);
      QString exp = s.mid(e + 1);
      QString sign;
      if (exp.startsWith(u'-') || exp.startsWith(u'+')) {
        if (exp.startsWith(u'-')) sign = QStringLiteral("-");
        exp.remove(0, 1);
      }
      while (exp.size() > 1 && exp.startsWith(u'0')) exp.remove(0, 1);
      return mantissa + u'e' + sign + exp;
    }
    return s;
  }
  return shortest(value, std::chars_format::fixed);
}

QString formatReal(double value) {
  if (!std::isfinite(value)) return formatNumber(value);
  QString s = shortest(value, std::chars_format::fixed);
  if (std::fabs(value) < 1e-6 && value != 0) s = formatNumber(value);
  // A tiny value such as 1e-7 already has its exponent form here and gets no ".0"; 3 becomes
  // "3.0", and negative zero goes through "-0.0" to "0.0".
  if (!s.contains(u'.') && !s.contains(u'e')) s += QStringLiteral(".0");
  if (s == QStringLiteral("-0.0")) s = QStringLiteral("0.0");
  return s;
}

}  // namespace tilvex::number_text
