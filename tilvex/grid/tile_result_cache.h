#pragma once
// Finished renders of display tiles (image and laid-out labels), one cache per render
// signature, in a process-wide registry that shares one memory budget. A tile that comes
// back, a rebuilt layer or another map view with the same configuration shows a stored
// render at once instead of rendering again. UI thread only.

#include "tilvex/cache/lru_cache.h"
#include "tilvex/core/image_ref.h"
#include "tilvex/core/tile_key.h"
#include "tilvex/render/labels.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tilvex {

struct TileResult {
  ImageRef image;  // the entry's own handle
  SymbolListPtr symbols = emptySymbols();
  QSet<QString> sources;
};
using TileResultPtr = std::shared_ptr<TileResult>;

class TileResultCache {
 public:
  static constexpr std::int64_t kMaxEntries = 256;

  explicit TileResultCache(std::int64_t budget);
  TileResultCache(const TileResultCache&) = delete;
  TileResultCache& operator=(const TileResultCache&) = delete;

  // The cache of a signature, made when missing, given the budget and registered as the
  // most recent; then the registry is trimmed to the budget.
  static TileResultCache* forSignature(const QString& signature, std::int64_t budget);
  // Clears every registered cache; the registrations stay.
  static void clearAll();
  // Clears the signature's cache when there is one; its registration stays.
  static void releaseSignature(const QString& signature);
  // Signatures from least to most recently requested.
  static std::vector<QString> registeredSignatures();

  // The entry of a display key (it becomes the most recent), or null.
  TileResultPtr get(const TileKey& key);
  // Stores a new entry; `image` becomes the entry's own handle.
  void put(const TileKey& key, ImageRef image, QSet<QString> sources, SymbolListPtr symbols);
  void removeWhere(const std::function<bool(const TileKey&)>& test);
  void clear();

  std::int64_t totalCost() const { return lru_.totalCost(); }
  std::size_t size() const { return lru_.size(); }
  void setMaxCost(std::int64_t budget) { lru_.setMaxCost(budget); }

  static std::int64_t costOf(const TileResult& r);

  static void _trim(std::int64_t budget);

 private:
  LruCache<TileKey, TileResultPtr> lru_;
};

}  // namespace tilvex
