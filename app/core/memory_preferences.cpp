/*
 * Serves reads from a hash in memory and sends changed(key) on each write or removal, even when
 * the value stays the same or the key was absent.
 */
#include "core/memory_preferences.h"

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
