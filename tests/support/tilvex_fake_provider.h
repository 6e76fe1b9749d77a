#pragma once
// A scripted tile provider for the map engine's tests: every load waits until the test
// answers it, unless `answer` responds at once.

#include "tilvex/sources/disk_cache.h"
#include "tilvex/sources/tile_provider.h"

#include <QHash>

#include <functional>
#include <optional>
#include <vector>

class FakeTileProvider : public tilvex::VectorTileProvider {
 public:
  struct Call {
    tilvex::TileKey key;
    tilvex::CancellationTokenPtr cancel;
    tilvex::Promise<tilvex::TileResponse> promise;
  };

  explicit FakeTileProvider(QString key = QStringLiteral("fake://tiles/{z}/{x}/{y}")) : key_(std::move(key)) {}

  tilvex::Future<tilvex::TileResponse> load(const tilvex::TileKey& key, const tilvex::CancellationTokenPtr& cancel) override {
    calls.push_back({key, cancel, {}});
    auto f = calls.back().promise.future();
    if (answer) {
      if (auto r = answer(key)) calls.back().promise.setValue(*r);
    }
    return f;
  }
  QString cacheKey() const override { return key_; }
  int minZoom() const override { return minZ; }
  int maxZoom() const override { return maxZ; }

  void reply(int index, tilvex::TileResponse r) { calls.at(std::size_t(index)).promise.setValue(std::move(r)); }
  int size() const { return int(calls.size()); }
  // Answers every call still waiting as cancelled (tests end with this, so no waiter
  // is left holding the fake).
  void cancelPending() {
    for (auto& c : calls)
      if (!c.promise.isSettled()) c.promise.setValue(tilvex::TileResponse::cancelled());
  }

  std::function<std::optional<tilvex::TileResponse>(const tilvex::TileKey&)> answer;
  std::vector<Call> calls;
  int minZ = 0;
  int maxZ = 14;

 private:
  QString key_;
};

// An in-memory ByteCache whose entries are fresh or stale as the test says.
class MemoryByteCache : public tilvex::ByteCache {
 public:
  struct Entry {
    QByteArray bytes;
    bool stale = false;
  };
  tilvex::Future<std::optional<QByteArray>> get(const QString& key) override {
    ++gets;
    auto it = entries.find(key);
    if (it == entries.end() || it->stale) return tilvex::Future<std::optional<QByteArray>>::ready(std::nullopt);
    return tilvex::Future<std::optional<QByteArray>>::ready(it->bytes);
  }
  tilvex::Future<std::optional<QByteArray>> getStale(const QString& key) override {
    auto it = entries.find(key);
    if (it == entries.end()) return tilvex::Future<std::optional<QByteArray>>::ready(std::nullopt);
    return tilvex::Future<std::optional<QByteArray>>::ready(it->bytes);
  }
  tilvex::Future<bool> put(const QString& key, const QByteArray& bytes) override {
    ++puts;
    entries.insert(key, {bytes, false});
    return tilvex::Future<bool>::ready(true);
  }
  tilvex::Future<bool> remove(const QString& key) override {
    ++removes;
    entries.remove(key);
    return tilvex::Future<bool>::ready(true);
  }
  QHash<QString, Entry> entries;
  int gets = 0;
  int puts = 0;
  int removes = 0;
};
