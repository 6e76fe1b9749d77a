/*
 * Turns stored values into typed ones through the virtual value(), so every store shares the same
 * conversions and fallbacks.
 */
#include "core/preferences.h"

bool Preferences::boolValue(const QString& key, bool fallback) const {
  const QVariant v = value(key);
  if (!v.isValid()) return fallback;
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  const QString text = v.toString();
  // Text is accepted for stores that give a boolean back as text. Matching is exact: "TRUE" or
  // "yes" gives the fallback.
  if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
  if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
  return fallback;
}

double Preferences::doubleValue(const QString& key, double fallback) const {
  bool ok = false;
  const double d = value(key).toDouble(&ok);
  return ok ? d : fallback;
}

QString Preferences::stringValue(const QString& key, const QString& fallback) const {
  const QVariant v = value(key);
  return v.isValid() ? v.toString() : fallback;
}
