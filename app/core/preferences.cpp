#include "core/preferences.h"

bool Preferences::boolValue(const QString& key, bool fallback) const {
  const QVariant v = value(key);
  if (!v.isValid()) return fallback;
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  const QString text = v.toString();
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

QSettingsPreferences::QSettingsPreferences(const QString& path, QObject* parent)
    : Preferences(parent),
      settings_(path.isEmpty() ? std::make_unique<QSettings>(QStringLiteral("Velmora"),
                                                             QStringLiteral("Operasyon"))
                               : std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

QVariant QSettingsPreferences::value(const QString& key, const QVariant& fallback) const {
  return settings_->value(key, fallback);
}

void QSettingsPreferences::setValue(const QString& key, const QVariant& value) {
  settings_->setValue(key, value);
  emit changed(key);
}

void QSettingsPreferences::remove(const QString& key) {
  settings_->remove(key);
  emit changed(key);
}

bool QSettingsPreferences::contains(const QString& key) const { return settings_->contains(key); }

QVariant MemoryPreferences::value(const QString& key, const QVariant& fallback) const {
  return values_.value(key, fallback);
}

void MemoryPreferences::setValue(const QString& key, const QVariant& value) {
  values_.insert(key, value);
  emit changed(key);
}

void MemoryPreferences::remove(const QString& key) {
  values_.remove(key);
  emit changed(key);
}

bool MemoryPreferences::contains(const QString& key) const { return values_.contains(key); }
