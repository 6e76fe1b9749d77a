// Builds service paths from arbitrary identifiers and writes them through the request
// trace's mask. An identifier is either refused (its path marked as never sent) or stays
// inside its one segment: no "/", "?", "#", space or control character of it reaches the
// path, and a path is never "." or ".." of a segment. The masked path never carries a query.
#include "core/api.h"
#include "core/network_diagnostics.h"

#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const qsizetype split = input.indexOf(QChar(0));
  const QString id = split < 0 ? input : input.left(split);
  const QString other = split < 0 ? QString() : input.mid(split + 1);

  // Building a path never throws; a refused one is marked so and never sent.
  const QString path = api::path("centers", id, "operation-zones");
  const bool refused = api::refusedPath(path);
  const bool mustRefuse = id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..");
  if (refused != mustRefuse) std::abort();
  if (!refused) {
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() != 4 || !parts[0].isEmpty()) std::abort();
    for (const QString& p : parts.mid(1)) {
      if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String("..")) std::abort();
      for (const QChar c : p) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7F || c == QLatin1Char('?') || c == QLatin1Char('#')) std::abort();
      }
    }
    if (QUrl::fromPercentEncoding(parts[2].toLatin1()) != id) std::abort();
    // Nothing of the identifier can start a new line of the trace file either.
    if (NetworkTrace::maskPath(path).contains(QLatin1Char('\n'))) std::abort();
  }

  // The trace's mask, over raw paths and built ones.
  for (const QString& p : {input, path, QStringLiteral("/orders/") + other + QStringLiteral("?limit=5")}) {
    const QString masked = NetworkTrace::maskPath(p);
    if (masked.contains(QLatin1Char('?'))) std::abort();
  }
  return 0;
}
