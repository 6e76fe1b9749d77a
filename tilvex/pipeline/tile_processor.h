#pragma once
// Turns the raw bytes of one vector data tile into a PreparedTile.

#include "tilvex/mvt/mvt_decoder.h"
#include "tilvex/pipeline/prepared_tile.h"

namespace tilvex::tile_processor {

// Synchronous and pure apart from the decoder's per-thread scratch, so any thread may
// run it. Throws the decoder's MvtFormatError and GzipError to the caller. `decode` goes to
// the decoder as it is.
PreparedTile prepareTileSync(const PrepareInput& input, const mvt_decoder::DecodeOptions& decode = {});

}  // namespace tilvex::tile_processor
