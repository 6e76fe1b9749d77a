#pragma once
// What the vector and raster tile stores do with a tile whose bytes loaded and turned into
// what they serve (a prepared tile, an image): keep it in memory, count the load a success
// and keep the bytes on disk unless they came from there.

#include "tilvex/cache/lru_cache.h"
#include "tilvex/core/tile_key.h"
#include "tilvex/sources/tile_byte_loader.h"

#include <QByteArray>

#include <utility>

namespace tilvex {

template <class Value>
void keepLoadedTile(LruCache<TileKey, Value>& memory, TileByteLoader& loader, const TileKey& key, Value value,
                    const QByteArray& bytes, bool fromDisk) {
  memory.putWithinBudget(key, std::move(value));  // a tile over the whole budget is not kept
  loader.noteSuccess(key);
  if (!fromDisk) loader.keep(key, bytes);
}

}  // namespace tilvex
