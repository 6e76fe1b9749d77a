#pragma once
// The vector tile decoder's geometry (internal to the decoder): a feature's command varints
// turned into its kept parts of float points and their bounding box, in two passes over the
// field where the processor has a byte shuffle (the varints first, sixteen or 64 bytes at a
// time, then the commands over them), else one varint at a time; both give the same parts.

#include "tilvex/mvt/mvt_decoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tilvex::mvt_decoder {

// One feature's geometry: its kept points back to back, and where each kept part starts
// (one offset per part plus the end).
struct GeometryOut {
  float* floats;          // room for 2 * the most points
  std::uint32_t* starts;  // room for the most points + 1
  std::size_t floatCount = 0;
  std::size_t partCount = 0;
  std::size_t points = 0;  // points read, kept or not (what the tile's limit counts)
};

// How geometry is read on this processor, as the decode's options allow.
struct GeometryForm {
  // In two passes over the field rather than one varint at a time.
  bool twoPass = false;
  // The first pass reads 64 bytes at a time.
  bool wideVarints = false;
};
GeometryForm geometryForm(const DecodeOptions& options);

// Reads the command varints [p, end) of a feature of `type` (bytes up to `readLimit` may be
// read, never used) into `g` (room for 2 * maxPoints + 6 floats, the fast form writing points
// four at a time, and maxPoints + 1 part offsets),
// at most `maxPoints` points; sets g.points to the points read, kept or not, and the kept
// points' box on `f`. `varints` is scratch room. Returns false when the feature is dropped.
bool readGeometry(MvtGeomType type, const std::uint8_t* p, const std::uint8_t* end, const std::uint8_t* readLimit,
                  std::size_t maxPoints, GeometryForm form, std::vector<std::uint32_t>& varints, GeometryOut& g,
                  MvtFeature& f);

// Grows a scratch vector (its size is only its room) to at least `needed`, doubling.
template <typename T>
inline void ensureSize(std::vector<T>& v, std::size_t needed) {
  if (v.size() >= needed) return;
  std::size_t len = v.empty() ? 64 : v.size();
  while (len < needed) len *= 2;
  v.resize(len);
}

}  // namespace tilvex::mvt_decoder
