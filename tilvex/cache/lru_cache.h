#pragma once
// The engine's one in-memory cache: an insertion-ordered map (least recently used
// first) with an entry limit, an optional cost limit and an eviction callback.
// UI thread only.
//
// Rules: after put() or setMaxCost() the entry count is at most maxEntries, and the
// total cost is at most maxCost unless a single entry is left (one entry that alone
// exceeds the limit stays). onEvict is told of every entry that leaves other than
// through remove(). costOf is called once when a value enters and once when it leaves.
// A store calls putWithinBudget(), which caches nothing that alone costs more than the
// whole limit: such an entry would push every other one out and then stay.

#include <QImage>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tilvex {

// Whether two values are the very same object. Pointers compare by address, images by
// their cache key, other values with ==.
template <class V>
bool lruSameValue(const V& a, const V& b) {
  if constexpr (std::is_pointer_v<V>) {
    return a == b;
  } else if constexpr (requires { a.get(); a.use_count(); }) {
    return a.get() == b.get();
  } else if constexpr (std::is_same_v<V, QImage>) {
    return a.cacheKey() == b.cacheKey();
  } else if constexpr (requires { a == b; }) {
    return static_cast<bool>(a == b);
  } else {
    return false;
  }
}

template <class K, class V>
struct LruOptions {
  std::optional<std::int64_t> maxCost;
  std::function<std::int64_t(const V&)> costOf;
  std::function<void(const K&, const V&)> onEvict;
};

template <class K, class V, class Hash = std::hash<K>>
class LruCache {
 public:
  using Options = LruOptions<K, V>;

  explicit LruCache(std::int64_t maxEntries, Options options = {})
      : maxEntries_(maxEntries),
        maxCost_(options.maxCost),
        costOf_(std::move(options.costOf)),
        onEvict_(std::move(options.onEvict)) {}

  LruCache(const LruCache&) = delete;
  LruCache& operator=(const LruCache&) = delete;

  // On a hit the entry becomes the most recently used.
  std::optional<V> get(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    entries_.splice(entries_.end(), entries_, it->second);
    return it->second->second;
  }

  // No change of recency.
  bool contains(const K& key) const { return index_.count(key) != 0; }

  void put(const K& key, V value) {
    const std::int64_t c = cost(value);
    putCosted(key, std::move(value), c);
  }

  // Like put(), except that a value costing more than maxCost on its own is not cached;
  // an older entry of the key leaves all the same (it no longer holds the key's value).
  // Returns whether the value was cached.
  bool putWithinBudget(const K& key, V value) {
    const std::int64_t c = cost(value);
    if (maxCost_ && c > *maxCost_) {
      if (std::optional<V> old = remove(key); old && !lruSameValue(*old, value) && onEvict_) onEvict_(key, *old);
      return false;
    }
    putCosted(key, std::move(value), c);
    return true;
  }

  // Removes without telling onEvict.
  std::optional<V> remove(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    auto node = it->second;
    V value = std::move(node->second);
    entries_.erase(node);
    index_.erase(it);
    totalCost_ -= cost(value);
    return value;
  }

 private:
  void putCosted(const K& key, V value, std::int64_t c) {
    if (auto it = index_.find(key); it != index_.end()) {
      auto node = it->second;
      V old = std::move(node->second);
      entries_.erase(node);
      index_.erase(it);
      totalCost_ -= cost(old);
      if (!lruSameValue(old, value) && onEvict_) onEvict_(key, old);
    }
    entries_.emplace_back(key, std::move(value));
    index_[key] = std::prev(entries_.end());
    totalCost_ += c;
    shrink();
  }

 public:

  template <class Test>
  void removeWhere(Test&& test) {
    std::vector<K> hit;
    for (const auto& e : entries_) {
      if (test(e.first, e.second)) hit.push_back(e.first);
    }
    for (const auto& key : hit) {
      auto it = index_.find(key);
      if (it == index_.end()) continue;
      auto node = it->second;
      std::pair<K, V> entry = std::move(*node);
      entries_.erase(node);
      index_.erase(it);
      totalCost_ -= cost(entry.second);
      if (onEvict_) onEvict_(entry.first, entry.second);
    }
  }

  // The callbacks run after the cache was emptied, oldest entry first.
  void clear() {
    std::list<std::pair<K, V>> old;
    old.swap(entries_);
    index_.clear();
    totalCost_ = 0;
    if (onEvict_) {
      for (const auto& e : old) onEvict_(e.first, e.second);
    }
  }

  void setMaxCost(std::int64_t limit) {
    maxCost_ = limit;
    shrink();
  }

  std::int64_t totalCost() const { return totalCost_; }
  std::size_t size() const { return entries_.size(); }
  bool isEmpty() const { return entries_.empty(); }
  std::int64_t maxEntries() const { return maxEntries_; }
  std::optional<std::int64_t> maxCost() const { return maxCost_; }

  // Keys from least to most recently used.
  std::vector<K> keys() const {
    std::vector<K> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.first);
    return out;
  }

 private:
  std::int64_t cost(const V& v) const { return costOf_ ? costOf_(v) : 0; }

  void shrink() {
    for (;;) {
      const auto n = static_cast<std::int64_t>(entries_.size());
      const bool overEntries = n > maxEntries_;
      const bool overCost = maxCost_ && totalCost_ > *maxCost_ && n >= 2;
      if (!(overEntries || overCost) || n == 0) return;
      std::pair<K, V> entry = std::move(entries_.front());
      index_.erase(entry.first);
      entries_.pop_front();
      totalCost_ -= cost(entry.second);
      if (onEvict_) onEvict_(entry.first, entry.second);
    }
  }

  std::int64_t maxEntries_;
  std::optional<std::int64_t> maxCost_;
  std::function<std::int64_t(const V&)> costOf_;
  std::function<void(const K&, const V&)> onEvict_;
  std::list<std::pair<K, V>> entries_;
  std::unordered_map<K, typename std::list<std::pair<K, V>>::iterator, Hash> index_;
  std::int64_t totalCost_ = 0;
};

}  // namespace tilvex
