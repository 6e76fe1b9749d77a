#pragma once
// Render jobs waiting for the pump: one job per display tile and phase, raster jobs
// before symbols jobs, the lowest priority value first and, among equals, the earliest
// queued. Every job that leaves other than through pop() goes to the drop action.

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tilvex {

enum class RenderPhase { raster = 0, symbols = 1 };

template <class Key, class Job, class Hash = std::hash<Key>>
class RenderJobQueue {
 public:
  struct Popped {
    Job job;
    Key tile;
    RenderPhase phase;
  };

  explicit RenderJobQueue(std::function<void(Job)> dropAction) : drop_(std::move(dropAction)) {}
  RenderJobQueue(const RenderJobQueue&) = delete;
  RenderJobQueue& operator=(const RenderJobQueue&) = delete;

  // Supersedes everything pending for the tile (raster first, then symbols, to the drop action).
  void enqueueRaster(const Key& tile, std::int64_t priority, Job job) {
    dropFrom(raster_, tile);
    dropFrom(symbols_, tile);
    raster_.add(tile, priority, std::move(job));
  }
  // Supersedes only the tile's pending symbols job.
  void enqueueSymbols(const Key& tile, std::int64_t priority, Job job) {
    dropFrom(symbols_, tile);
    symbols_.add(tile, priority, std::move(job));
  }

  std::optional<Popped> pop() {
    Phase* phase = !raster_.empty() ? &raster_ : (!symbols_.empty() ? &symbols_ : nullptr);
    if (!phase) return std::nullopt;
    auto best = phase->entries.begin();
    for (auto it = phase->entries.begin(); it != phase->entries.end(); ++it) {
      if (it->priority < best->priority) best = it;
    }
    Popped out{std::move(best->job), best->tile, phase == &raster_ ? RenderPhase::raster : RenderPhase::symbols};
    phase->index.erase(best->tile);
    phase->entries.erase(best);
    return out;
  }

  void remove(const Key& tile) {
    dropFrom(raster_, tile);
    dropFrom(symbols_, tile);
  }

  // Both phases are empty before the first drop action runs.
  void clear() {
    std::vector<Job> dropped;
    for (auto& e : raster_.entries) dropped.push_back(std::move(e.job));
    for (auto& e : symbols_.entries) dropped.push_back(std::move(e.job));
    raster_.clear();
    symbols_.clear();
    for (auto& j : dropped) drop_(std::move(j));
  }

  const Job* pendingRaster(const Key& tile) const { return raster_.find(tile); }
  const Job* pendingSymbols(const Key& tile) const { return symbols_.find(tile); }
  bool isEmpty() const { return raster_.empty() && symbols_.empty(); }
  std::size_t size() const { return raster_.entries.size() + symbols_.entries.size(); }

 private:
  struct Record {
    Key tile;
    std::int64_t priority;
    Job job;
  };
  struct Phase {
    std::list<Record> entries;
    std::unordered_map<Key, typename std::list<Record>::iterator, Hash> index;

    bool empty() const { return entries.empty(); }
    void add(const Key& tile, std::int64_t priority, Job job) {
      entries.push_back(Record{tile, priority, std::move(job)});
      index[tile] = std::prev(entries.end());
    }
    const Job* find(const Key& tile) const {
      auto it = index.find(tile);
      return it == index.end() ? nullptr : &it->second->job;
    }
    std::optional<Job> take(const Key& tile) {
      auto it = index.find(tile);
      if (it == index.end()) return std::nullopt;
      Job j = std::move(it->second->job);
      entries.erase(it->second);
      index.erase(it);
      return j;
    }
    void clear() {
      entries.clear();
      index.clear();
    }
  };

  void dropFrom(Phase& phase, const Key& tile) {
    if (auto j = phase.take(tile)) drop_(std::move(*j));
  }

  Phase raster_;
  Phase symbols_;
  std::function<void(Job)> drop_;
};

}  // namespace tilvex
