#pragma once
// What the vector and raster tile stores share when a tile in view has only expired
// bytes on disk: read them, revalidate them with the source, and log a failure nobody
// waits for.

#include "tilvex/core/future.h"
#include "tilvex/core/logger.h"
#include "tilvex/core/tile_key.h"
#include "tilvex/sources/http.h"
#include "tilvex/sources/tile_byte_loader.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tilvex {

// Nobody awaits a background revalidation: its failure goes to the log.
inline void logRevalidationFailure(const Future<bool>& revalidation, Logger* logger, const TileKey& key) {
  revalidation.then(nullptr, [logger, key](const Future<bool>& f) {
    if (f.hasError()) logger->warn(QStringLiteral("revalidation of %1 failed: %2").arg(key.toString(), errorText(f.error())));
  });
}

// Reads the expired bytes the loader keeps for key and hands them to revalidate, which
// answers whether the tile changed. False without such bytes or once gone() holds.
inline void revalidateExpiredBytes(TileByteLoader& loader, const TileKey& key, Logger* logger, std::function<bool()> gone,
                                   std::function<Future<bool>(const QByteArray&)> revalidate) {
  Promise<bool> out;
  loader.expiredBytes(key).then(
      nullptr, [out, gone = std::move(gone), revalidate = std::move(revalidate)](const Future<std::optional<QByteArray>>& f) mutable {
        if (gone() || !f.hasValue() || !f.get()) {
          out.setValue(false);
          return;
        }
        revalidate(*f.get()).then(nullptr, [out](const Future<bool>& r) mutable { out.settleFrom(r); });
      });
  logRevalidationFailure(out.future(), logger, key);
}

}  // namespace tilvex
