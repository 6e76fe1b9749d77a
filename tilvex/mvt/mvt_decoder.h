#pragma once
// Decoder of Mapbox Vector Tile bytes (already gunzipped) into MvtTile records.
//
// Thread-safe: the only shared state is a per-thread scratch buffer. Malformed input
// throws MvtFormatError and no partial tile is returned; features, parts and tag pairs
// that cannot be used are dropped silently; a layer whose extent is not positive is
// dropped with a warning in MvtTile::warnings.

#include "tilvex/mvt/mvt_types.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace tilvex::mvt_decoder {

MvtTile decodeMvt(const std::uint8_t* data, std::size_t size);
MvtTile decodeMvt(const QByteArray& bytes);

// Test hook: when set, called at the start of every decode on the decoding thread.
using DecodeHook = void (*)();
void setDecodeHook(DecodeHook hook);

}  // namespace tilvex::mvt_decoder
