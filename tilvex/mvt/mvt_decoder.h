#pragma once
// Decoder of Mapbox Vector Tile bytes (already gunzipped) into MvtTile records: the layers
// and features here, the protocol buffer reading in core/wire_reader.h, the texts, value
// tables and geometry in mvt_text, mvt_value_table and mvt_geometry beside this file.
//
// Thread-safe: the only shared state is a per-thread scratch buffer. Malformed input
// throws MvtFormatError and no partial tile is returned; features, parts and tag pairs
// that cannot be used are dropped silently; a layer whose extent is not positive is
// dropped with a warning in MvtTile::warnings. A tile holding more feature messages or
// geometry points than the limits below, or key and value tables costing more memory than
// its size allows, is dropped whole (no layers, one warning): a few kilobytes of gzip can
// inflate into millions of points or table entries.

#include "tilvex/mvt/mvt_types.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace tilvex::mvt_decoder {

// Feature messages of one tile, over all its layers.
inline constexpr std::size_t kMaxFeaturesPerTile = 200'000;
// Geometry points (x, y pairs) of one tile, over all its features.
inline constexpr std::size_t kMaxPointsPerTile = 1'000'000;
// What one tile's key and value tables may cost in memory, over all its layers: the
// bytes the decoder takes for them (each entry's text, its slot in the table and its place
// in the decoder's scratch) may be at most this multiple of the tile's own bytes (at least
// kMinTableCost), and never more than kMaxTableCost. Real tiles keep under three times
// their bytes (every tag of every object as a property comes nearest: the densest known,
// 238,274 values in 7 MB, costs 18 MB, so one twice as dense still draws); a tile of
// millions of tiny entries, which a few kilobytes of gzip inflate into, costs over ten
// times its bytes and is dropped, its table cost never past the cap however many entries
// it holds.
inline constexpr std::size_t kTableCostPerTileByte = 4;
inline constexpr std::size_t kMinTableCost = 1024u * 1024u;
inline constexpr std::size_t kMaxTableCost = 40u * 1024u * 1024u;

// The table cost allowed a tile of `tileBytes` bytes.
constexpr std::size_t tableCostLimit(std::size_t tileBytes) {
  if (tileBytes <= kMinTableCost / kTableCostPerTileByte) return kMinTableCost;
  return tileBytes >= kMaxTableCost / kTableCostPerTileByte ? kMaxTableCost : tileBytes * kTableCostPerTileByte;
}

// The cost of one key of `textBytes` bytes: its place in the scratch (two offsets), its
// text object and its UTF-16 with the terminating null.
constexpr std::size_t keyCost(std::size_t textBytes) {
  return 2 * sizeof(std::size_t) + sizeof(QString) + 2 * (textBytes + 1);
}
// The cost of one value message of `messageBytes` bytes: its place in the scratch, its slot,
// state and text offset in the table, its bytes kept and the room for their UTF-16.
constexpr std::size_t valueCost(std::size_t messageBytes) {
  return 2 * sizeof(std::size_t) + sizeof(MvtValue) + sizeof(std::uint32_t) + 1 + 3 * messageBytes;
}

// What a decode may be asked beyond the bytes; the defaults are what the engine runs.
struct DecodeOptions {
  // Called at the start of the decode, on the decoding thread.
  void (*onDecode)() = nullptr;
  // Every geometry read one varint at a time, as on processors without a byte shuffle,
  // instead of in the two passes of the fast form; both give the same tile.
  bool scalarGeometry = false;
  // The fast form reads geometry varints sixteen bytes at a time even where the processor
  // could read 64 at once; both give the same tile.
  bool narrowVarints = false;
};

MvtTile decodeMvt(const std::uint8_t* data, std::size_t size, const DecodeOptions& options = {});
MvtTile decodeMvt(const QByteArray& bytes, const DecodeOptions& options = {});

// Bytes held by the calling thread's scratch buffers (after a huge tile they are
// trimmed back, as the inflate buffer is).
std::size_t scratchBytes();

}  // namespace tilvex::mvt_decoder
