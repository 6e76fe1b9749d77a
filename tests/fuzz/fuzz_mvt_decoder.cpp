// Feeds arbitrary bytes to the vector tile decoder and resolves every feature's
// properties, copied and in place. Any outcome but a clean tile or MvtFormatError is a
// fault.
#include "tilvex/mvt/mvt_decoder.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const tilvex::MvtTile tile = tilvex::mvt_decoder::decodeMvt(data, size);
    for (const auto& layer : tile.layers) {
      if (layer.extent <= 0) std::abort();
      for (const auto& f : layer.features) {
        if (f.type == tilvex::MvtGeomType::unknown || f.parts.empty()) std::abort();
        for (const auto& part : f.parts) {
          if (part.empty() || part.size() % 2 != 0) std::abort();
        }
        if (!(f.minX <= f.maxX) || !(f.minY <= f.maxY)) std::abort();
        const tilvex::PropertyMap copied = f.decodeProperties(layer);
        const tilvex::MvtProperties inPlace = f.properties(layer);
        if (inPlace.size() != copied.size()) std::abort();
        for (const auto& [key, value] : inPlace) {
          const tilvex::MvtValue* same = copied.find(key);
          if (!same) std::abort();
          // A NaN read from the tile equals nothing, itself included: two NaNs are the same value.
          const auto* a = std::get_if<double>(same);
          const auto* b = std::get_if<double>(&value);
          const bool bothNaN = a && b && std::isnan(*a) && std::isnan(*b);
          if (!bothNaN && !(*same == value)) std::abort();
        }
      }
    }
  } catch (const tilvex::MvtFormatError&) {
  }
  return 0;
}
