// A table of texts, each with a value, for look-ups by the bytes of a text with no text
// object nor allocation per entry: the texts back to back in one string and an
// open-addressed table of their places (a power of two, at most half full), each with
// the text's hash (content_hash::bytes of its bytes, which callers that keep it hand in).
#pragma once

#include "core/content_hash.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

template <class Value>
class TextTable {
 public:
  static std::size_t hashOf(std::string_view text) { return content_hash::bytes(text); }

  // Makes room for `texts` entries of about `bytesEach` bytes without growing.
  void reserve(std::size_t texts, std::size_t bytesEach = 24) {
    std::size_t size = kFirstSize;
    while (size < 2 * texts) size *= 2;
    if (size > slots_.size()) rehash(size);
    texts_.reserve(texts * bytesEach);
  }
  // The entry of `text` and whether it was made now (with `value`); an entry there
  // already keeps its value.
  std::pair<std::size_t, bool> insert(std::string_view text, std::size_t hash, Value value = {}) {
    if (2 * (taken_ + 1) > slots_.size()) rehash(std::max(kFirstSize, 2 * slots_.size()));
    const std::size_t at = placeOf(text, hash);
    Slot& slot = slots_[at];
    if (slot.state == State::used) return {at, false};
    slot = {hash, texts_.size(), text.size(), State::used, std::move(value)};
    texts_.append(text);
    ++taken_;
    return {at, true};
  }
  bool insert(std::string_view text) { return insert(text, hashOf(text)).second; }
  Value* find(std::string_view text, std::size_t hash) {
    if (slots_.empty()) return nullptr;
    Slot& slot = slots_[placeOf(text, hash)];
    return slot.state == State::used ? &slot.value : nullptr;
  }
  // Takes an entry made by insert() out again (its place stays taken for the look-ups
  // that passed it).
  void erase(std::size_t entry) { slots_[entry].state = State::erased; }

 private:
  static constexpr std::size_t kFirstSize = 16;
  enum class State : std::uint8_t { free, used, erased };
  struct Slot {
    std::size_t hash = 0, at = 0, length = 0;
    State state = State::free;
    Value value{};
  };
  // The place of `text`'s entry, or the free one where it would go.
  std::size_t placeOf(std::string_view text, std::size_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& s = slots_[at];
      if (s.state == State::free) return at;
      if (s.state == State::used && s.hash == hash && std::string_view(texts_).substr(s.at, s.length) == text)
        return at;
    }
  }
  void rehash(std::size_t size) {
    std::vector<Slot> was(size);
    slots_.swap(was);
    const std::size_t mask = size - 1;
    for (Slot& s : was) {
      if (s.state != State::used) continue;
      std::size_t at = s.hash & mask;
      while (slots_[at].state != State::free) at = (at + 1) & mask;
      slots_[at] = std::move(s);
    }
  }
  std::string texts_;
  std::vector<Slot> slots_;
  std::size_t taken_ = 0;  // the places taken, erased ones too
};
