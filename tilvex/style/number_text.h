#pragma once
// Decimal number text both ways: strict reading of "[+-]digits[.digits][e[+-]digits]"
// (locale-independent, no words for infinity or not-a-number) and the shortest text
// that reads back to the same 64-bit real.

#include <QString>
#include <QStringView>
#include <optional>

namespace tilvex::number_text {

// Reads `text` after trimming white space. An exponent that overflows gives an
// infinity of the right sign, one that underflows gives zero. Anything else: none.
std::optional<double> parseDecimal(QStringView text);

// Shortest round-trip text of a finite real: integral values as integer digits
// ("3", "-0" as "0"), magnitudes below 1e-6 in exponent form ("1e-7", "1.5e-7"),
// everything else in plain decimal form ("2.5", "0.1"). Not-a-number is "NaN",
// infinities are "Infinity" and "-Infinity".
QString formatNumber(double value);

// The shortest round-trip text, always with a fractional part ("1.0", "0.5").
QString formatReal(double value);

}  // namespace tilvex::number_text
