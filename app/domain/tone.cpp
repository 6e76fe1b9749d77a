/*
 * Maps a status code to its tone through one hash, grouped by tone, built on the first call and
 * only read afterwards.
 */
#include "domain/tone.h"

#include <QHash>

namespace tone {

Tone ofStatus(const QString& code) {
  // Each code belongs in one group: a later insert would replace its earlier tone.
  static const QHash<QString, Tone> table = [] {
    QHash<QString, Tone> t;
    for (const char* c : {"CANCELLED", "CRITICAL", "SUSPENDED", "FAILED", "REJECTED", "OVERDUE"})
      t.insert(QString::fromLatin1(c), Tone::danger);
    for (const char* c : {"CREATED", "OFFERED", "PENDING", "OPEN", "HIGH"})
      t.insert(QString::fromLatin1(c), Tone::warning);
    for (const char* c : {"SCHEDULED", "ASSIGNED", "EN_ROUTE_TO_PICKUP", "AT_PICKUP", "BUSY", "IN_PROGRESS"})
      t.insert(QString::fromLatin1(c), Tone::info);
    for (const char* c : {"PICKED_UP", "EN_ROUTE_TO_DROPOFF", "ACTIVE", "ONLINE"})
      t.insert(QString::fromLatin1(c), Tone::brand);
    for (const char* c : {"DELIVERED", "RESOLVED", "COMPLETED", "APPROVED"})
      t.insert(QString::fromLatin1(c), Tone::success);
    return t;
  }();
  // Unlisted, empty or differently cased codes are neutral.
  return table.value(code, Tone::neutral);
}

}  // namespace tone
