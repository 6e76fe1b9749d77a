#pragma once
// What a thread keeps with the prepared data tiles it last drew or laid out, most recently
// used first. An entry belongs to one prepared tile, never to a new tile made at a freed
// one's address, and lives until trimmed away.

#include "tilvex/pipeline/prepared_tile.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace tilvex {

template <class Entry>
class RecentTiles {
 public:
  // The tile's entry, now the most recent; a new (default-made) one when there is none.
  // Stays in place until trimmed away.
  Entry& touch(const PreparedTilePtr& tile) {
    auto it = std::find_if(slots_.begin(), slots_.end(),
                           [&](const Slot& s) { return s.raw == tile.get() && s.tile.lock() == tile; });
    Slot slot;
    if (it != slots_.end()) {
      slot = std::move(*it);
      slots_.erase(it);
    } else {
      slot = Slot{tile, tile.get(), std::make_unique<Entry>()};
    }
    slots_.insert(slots_.begin(), std::move(slot));
    return *slots_.front().entry;
  }

  // Drops all but the `keep` most recent entries.
  void trim(std::size_t keep) {
    if (slots_.size() > keep) slots_.erase(slots_.begin() + std::ptrdiff_t(keep), slots_.end());
  }

 private:
  struct Slot {
    std::weak_ptr<const PreparedTile> tile;
    const PreparedTile* raw = nullptr;
    std::unique_ptr<Entry> entry;
  };
  std::vector<Slot> slots_;
};

}  // namespace tilvex
