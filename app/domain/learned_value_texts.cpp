/*
 * Words learned durations, delays and speed factors in Turkish, with a decimal comma.
 */
#include "domain/learned_value_texts.h"

#include <cmath>
#include <cstdlib>

namespace h3_learned_values {

namespace {

const QString kMinus = QStringLiteral("\u2212");

}  // namespace

// Rounds to whole seconds before splitting, so 59.6 becomes "1 dk" and not "60 sn". The sign is
// dropped here; h3PrepDelayText adds it.
QString h3DurationText(double seconds) {
  const long long whole = std::llabs(std::llround(seconds));
  const long long m = whole / 60;
  const long long s = whole % 60;
  if (m == 0) return s == 0 ? QStringLiteral("0 dk") : QString::number(s) + QStringLiteral(" sn");
  if (s == 0) return QString::number(m) + QStringLiteral(" dk");
  return QString::number(m) + QStringLiteral(" dk ") + QString::number(s) + QStringLiteral(" sn");
}

QString h3PrepDelayText(double seconds) {
  // The sign is taken from the rounded value, so -0.4 shows "0 dk" without a minus.
  const long long whole = std::llround(seconds);
  const QString sign = whole >= 1 ? QStringLiteral("+") : whole < 0 ? kMinus : QString();
  return sign + h3DurationText(double(whole));
}

QString h3SpeedFactorText(double factor) {
  return QStringLiteral("×") + QString::number(factor, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

}  // namespace h3_learned_values
