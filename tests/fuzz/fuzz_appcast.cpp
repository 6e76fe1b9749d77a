// Feeds arbitrary bytes to the appcast reader and checks the invariants of
// every release it accepts.
#include "features/updates/updates.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  const QString feed = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const auto releases = updates::parseAppcast(feed);
  for (const UpdateRelease& r : releases) {
    if (r.version.isEmpty() || r.signature.isEmpty() || r.length <= 0) std::abort();
    // The scheme is case-insensitive: "htTps://" is an https address.
    if (QUrl(r.url).scheme() != QLatin1String("https")) std::abort();
    if (r.notes && (r.notes->isEmpty() || r.notes->size() > updates::kNotesLimit + 1)) std::abort();
    (void)r.arguments();
    (void)updates::compareVersions(r.version, QStringLiteral("1.0.0"));
  }
  (void)updates::newestRelease(feed);
  (void)updates::_plainNotes(feed);
  (void)updates::displayVersion(feed);
  return 0;
}
