#pragma once
// Building a layer's value table (internal to the decoder; the table is MvtValueTable).

#include "tilvex/mvt/mvt_reader.h"
#include "tilvex/mvt/mvt_text.h"
#include "tilvex/mvt/mvt_types.h"

#include <cstddef>
#include <cstdint>

namespace tilvex::mvt_decoder {

// Fills a value table: plain texts are left as bytes to be decoded when first read,
// everything else is decoded now (a malformed message throws here).
class ValueTableBuilder {
 public:
  // `ranges`: the value messages in file order; `messageBytes`: the sum of their sizes.
  static void build(MvtValueTable& table, const std::uint8_t* data, const Range* ranges, std::size_t count,
                    std::size_t messageBytes, TextBlocks& texts);
  // The text of entry i, which build() left undecoded.
  static QString text(const std::byte* memory, std::size_t i);
  static void destroy(std::byte* memory, MvtValue* values, std::atomic<std::uint8_t>* states, std::size_t count);
};

}  // namespace tilvex::mvt_decoder
