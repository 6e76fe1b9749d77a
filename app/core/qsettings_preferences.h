#pragma once
// The preferences kept on disk in a settings file.

#include "core/preferences.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

class QSettingsPreferences : public Preferences {
  Q_OBJECT
 public:
  // An empty path uses the program's default settings file (organisation "Velmora").
  explicit QSettingsPreferences(const QString& path = {}, QObject* parent = nullptr);
  QVariant value(const QString& key, const QVariant& fallback = {}) const override;
  void setValue(const QString& key, const QVariant& value) override;
  void remove(const QString& key) override;
  bool contains(const QString& key) const override;

 private:
  std::unique_ptr<QSettings> settings_;
};
