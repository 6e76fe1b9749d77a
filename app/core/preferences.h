#pragma once
// The local key-value preferences store (window frame, panel widths, switches,
// filters). QSettingsPreferences keeps them on disk; MemoryPreferences serves tests.

#include <QObject>
#include <QString>
#include <QVariant>

class Preferences : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~Preferences() override = default;

  virtual QVariant value(const QString& key, const QVariant& fallback = {}) const = 0;
  virtual void setValue(const QString& key, const QVariant& value) = 0;
  virtual void remove(const QString& key) = 0;
  virtual bool contains(const QString& key) const = 0;

  bool boolValue(const QString& key, bool fallback) const;
  double doubleValue(const QString& key, double fallback) const;
  QString stringValue(const QString& key, const QString& fallback = {}) const;

 signals:
  void changed(const QString& key);
};
