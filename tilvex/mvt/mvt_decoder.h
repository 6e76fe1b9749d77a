#pragma once
// Decoder of Mapbox Vector Tile bytes (already gunzipped) into MvtTile records.
//
// Thread-safe: the only shared state is a per-thread scratch buffer. Malformed input
// throws MvtFormatError and no partial tile is returned; features, parts and tag pairs
// that cannot be used are dropped silently; a layer whose extent is not positive is
// dropped with a warning in MvtTile::warnings. A tile holding more feature messages or
// geometry points than the limits below is dropped whole (no layers, one warning): a
// few kilobytes of gzip can inflate into millions of points.

#include "tilvex/mvt/mvt_types.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace tilvex::mvt_decoder {

// Feature messages of one tile, over all its layers.
inline constexpr std::size_t kMaxFeaturesPerTile = 200'000;
// Geometry points (x, y pairs) of one tile, over all its features.
inline constexpr std::size_t kMaxPointsPerTile = 1'000'000;
// Keys and values of one tile's layer tables, over all its layers, and the bytes of those
// keys and value messages: with the two above, any tile within the transfer limit costs
// tens of megabytes to prepare, not hundreds.
inline constexpr std::size_t kMaxKeysPerTile = 100'000;
inline constexpr std::size_t kMaxValuesPerTile = 400'000;
inline constexpr std::size_t kMaxTableBytesPerTile = 8u * 1024u * 1024u;

MvtTile decodeMvt(const std::uint8_t* data, std::size_t size);
MvtTile decodeMvt(const QByteArray& bytes);

// Bytes held by the calling thread's scratch buffers (after a huge tile they are
// trimmed back, as the inflate buffer is).
std::size_t scratchBytes();

// Test hook: when set, called at the start of every decode on the decoding thread.
using DecodeHook = void (*)();
void setDecodeHook(DecodeHook hook);

// Test hook: when on, every geometry is read one varint at a time, as on processors
// without a byte shuffle, instead of in the two passes of the fast form; both give the same tile.
void setScalarGeometry(bool scalar);

// Test hook: when on, the fast form reads geometry varints sixteen bytes at a time even where
// the processor could read 64 at once; both give the same tile.
void setNarrowVarints(bool narrow);

}  // namespace tilvex::mvt_decoder
