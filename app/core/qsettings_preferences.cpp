/*
 * Hands reads and writes to one QSettings object and announces each write or removal with
 * changed(key). QSettings may write to disk later, so the signal does not mean the value is saved.
 */
#include "core/qsettings_preferences.h"

QSettingsPreferences::QSettingsPreferences(const QString& path, QObject* parent)
    : Preferences(parent),
      settings_(path.isEmpty() ? std::make_unique<QSettings>(QStringLiteral("Velmora"), QStringLiteral("Operasyon"))
                               : std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

QVariant QSettingsPreferences::value(const QString& key, const QVariant& fallback) const {
  return settings_->value(key, fallback);
}

void QSettingsPreferences::setValue(const QString& key, const QVariant& value) {
  settings_->setValue(key, value);
  emit changed(key);
}

// QSettings also removes the keys below this one: "a" takes "a/b" with it, but changed names only
// "a".
void QSettingsPreferences::remove(const QString& key) {
  settings_->remove(key);
  emit changed(key);
}

bool QSettingsPreferences::contains(const QString& key) const { return settings_->contains(key); }
