/*
 * Implements the preferences interface over a hash owned by the object, so settings start empty
 * with each instance, are gone with it, and touch no disk.
 */
#pragma once
// Preferences held in memory only, for tests.

#include "core/preferences.h"

#include <QHash>
#include <QString>
#include <QVariant>

class MemoryPreferences : public Preferences {
  Q_OBJECT
 public:
  using Preferences::Preferences;
  QVariant value(const QString& key, const QVariant& fallback = {}) const override;
  void setValue(const QString& key, const QVariant& value) override;
  void remove(const QString& key) override;
  bool contains(const QString& key) const override;

 private:
  QHash<QString, QVariant> values_;
};
