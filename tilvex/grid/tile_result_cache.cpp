/*
 * Keeps finished tile renders in one LRU cache per signature and holds those caches in a static
 * vector ordered by last request. forSignature moves the requested cache to the back of that
 * vector, then has _trim drop caches from the front while their summed cost exceeds the budget.
 * Callers get a raw pointer while the vector keeps ownership, so a pointer dies once a later trim
 * removes its signature.
 */
#include "tilvex/grid/tile_result_cache.h"

#include <algorithm>

namespace tilvex {

namespace {

struct Registration {
  QString signature;
  std::unique_ptr<TileResultCache> cache;
};

// Least recently requested first.
std::vector<Registration>& registry() {
  static std::vector<Registration> r;
  return r;
}

}  // namespace

TileResultCache::TileResultCache(std::int64_t budget)
    : lru_(kMaxEntries, LruOptions<TileKey, TileResultPtr>{
                            budget,
                            [](const TileResultPtr& r) { return r ? costOf(*r) : 64; },
                            [](const TileKey&, const TileResultPtr& r) {
                              // get hands out this same shared object, so a caller still holding
                              // it sees the disposed image.
                              if (r) r->image.dispose();
                            }}) {}

std::int64_t TileResultCache::costOf(const TileResult& r) {
  // Widened before multiplying so that large sizes do not overflow int. A 256 x 256 image costs
  // 256 x 256 x 4 + 64 = 262,208.
  return std::int64_t(r.image.width()) * r.image.height() * 4 + 64;
}

TileResultCache* TileResultCache::forSignature(const QString& signature, std::int64_t budget) {
  auto& reg = registry();
  std::unique_ptr<TileResultCache> cache;
  auto it = std::find_if(reg.begin(), reg.end(), [&](const Registration& r) { return r.signature == signature; });
  if (it != reg.end()) {
    // Moved out first, as erasing the registration would destroy the cache it owns.
    cache = std::move(it->cache);
    reg.erase(it);
  } else {
    cache = std::make_unique<TileResultCache>(budget);
  }
  // A cache found in the registry may still carry the limit of an earlier call.
  cache->lru_.setMaxCost(budget);
  TileResultCache* raw = cache.get();
  reg.push_back(Registration{signature, std::move(cache)});
  _trim(budget);
  return raw;
}

void TileResultCache::_trim(std::int64_t budget) {
  auto& reg = registry();
  std::int64_t total = 0;
  for (const auto& r : reg) total += r.cache->totalCost();
  std::vector<QString> order;
  for (const auto& r : reg) order.push_back(r.signature);
  for (const QString& sig : order) {
    // The two most recent caches survive even over budget, which also protects the one
    // forSignature is about to return.
    if (total <= budget || reg.size() <= 2) break;
    auto it = std::find_if(reg.begin(), reg.end(), [&](const Registration& r) { return r.signature == sig; });
    if (it == reg.end()) continue;
    std::unique_ptr<TileResultCache> removed = std::move(it->cache);
    reg.erase(it);
    total -= removed->totalCost();
    removed->clear();
  }
}

void TileResultCache::clearAll() {
  for (auto& r : registry()) r.cache->clear();
}

void TileResultCache::releaseSignature(const QString& signature) {
  for (auto& r : registry()) {
    if (r.signature == signature) r.cache->clear();
  }
}

std::vector<QString> TileResultCache::registeredSignatures() {
  std::vector<QString> out;
  for (const auto& r : registry()) out.push_back(r.signature);
  return out;
}

TileResultPtr TileResultCache::get(const TileKey& key) {
  auto v = lru_.get(key);
  return v ? *v : nullptr;
}

void TileResultCache::put(const TileKey& key, ImageRef image, QSet<QString> sources, SymbolListPtr symbols) {
  auto r = std::make_shared<TileResult>();
  r->image = std::move(image);
  r->sources = std::move(sources);
  // Null is stored as the empty list, so readers can iterate without a check.
  r->symbols = symbols ? std::move(symbols) : emptySymbols();
  lru_.put(key, std::move(r));
}

void TileResultCache::removeWhere(const std::function<bool(const TileKey&)>& test) {
  lru_.removeWhere([&](const TileKey& k, const TileResultPtr&) { return test(k); });
}

void TileResultCache::clear() { lru_.clear(); }

}  // namespace tilvex
