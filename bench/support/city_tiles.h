#pragma once
// The dense city fixture tiles the rasterizer benches draw: zoom 14 to 16 data, each
// prepared with the given source layers wanted.

#include "tests/support/mvt_encoder.h"
#include "tilvex/pipeline/tile_processor.h"

#include <initializer_list>

namespace bench_support {

// The fixture tile of zoom `z` (14 densest, 15, 16), at x 9000, y 6000 scaled to the zoom.
inline tilvex::PreparedTile preparedCityTile(int z, std::initializer_list<const char*> layers) {
  tilvex::PrepareInput in;
  in.z = z;
  in.x = 9000 << (z - 14);
  in.y = 6000 << (z - 14);
  in.bytes = mvt_test::denseCityTile(mvt_test::cityTileOptionsForZoom(z, unsigned(z)));
  for (const char* l : layers) in.wanted.insert(l, std::nullopt);
  return tilvex::tile_processor::prepareTileSync(in);
}

}  // namespace bench_support
