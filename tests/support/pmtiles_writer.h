/*
 * Turns a map of tile ids to bytes into one complete archive in memory. Tiles are visited in
 * ascending id order, appended to a data block and described by entries, which are then packed
 * into directories from the bottom up until one level is left as the root. Only then are the block
 * sizes known, so the header is filled last, and its offsets rely on the final order of header,
 * root, leaves and data.
 */
#pragma once
// A small PMTiles version 3 writer for tests: header, directories with run lengths and
// contiguous offsets, optional gzip of the directories, and one or two leaf levels.

#include "mvt_encoder.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace pmtiles_test {

struct Entry {
  std::uint64_t tileId = 0;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint64_t runLength = 1;
};

// Writes seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes
// 0xAC 0x02.
inline void varint(QByteArray& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.append(char((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.append(char(v));
}

inline QByteArray encodeDirectory(const std::vector<Entry>& entries) {
  QByteArray out;
  varint(out, entries.size());
  std::uint64_t last = 0;
  for (const auto& e : entries) {
    // Ids are stored as differences, so 5, 6, 9 is written as 5, 1, 3; entries must be in
    // ascending order or the unsigned subtraction wraps.
    varint(out, e.tileId - last);
    last = e.tileId;
  }
  for (const auto& e : entries) varint(out, e.runLength);
  for (const auto& e : entries) varint(out, e.length);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Zero means "right after the previous entry", so explicit offsets are written plus one to
    // keep offset 0 distinct.
    if (i > 0 && entries[i].offset == entries[i - 1].offset + entries[i - 1].length) {
      varint(out, 0);
    } else {
      varint(out, entries[i].offset + 1);
    }
  }
  return out;
}

inline void putU64(QByteArray& b, int at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = char((v >> (8 * i)) & 0xff);
}

struct Options {
  int leafLevels = 0;        // 0: every entry in the root; 1 or 2 leaf levels
  int entriesPerLeaf = 2;    // leaf size when leaves are used
  bool gzipDirectories = false;
  int version = 3;
  int internalCompression = 0;  // 0: from gzipDirectories; otherwise written as given
  int tileCompression = 1;
  bool badMagic = false;
  int minZoom = 0;
  int maxZoom = 14;
};

// Tiles by id -> archive bytes.
inline QByteArray writeArchive(const std::map<std::uint64_t, QByteArray>& tiles, const Options& o = {}) {
  QByteArray data;
  std::vector<Entry> entries;
  for (const auto& [id, bytes] : tiles) {
    // Only the directly preceding entry is compared: equal tiles 4, 5, 6 become one entry with run
    // length 3, while equal tiles across an id gap are stored twice.
    if (!entries.empty() && entries.back().tileId + entries.back().runLength == id &&
        data.mid(qsizetype(entries.back().offset), qsizetype(entries.back().length)) == bytes) {
      ++entries.back().runLength;  // a run of identical neighbours
      continue;
    }
    entries.push_back({id, std::uint64_t(data.size()), std::uint64_t(bytes.size()), 1});
    data.append(bytes);
  }
  auto pack = [&](const std::vector<Entry>& e) {
    QByteArray d = encodeDirectory(e);
    return o.gzipDirectories ? mvt_test::gzip(d) : d;
  };
  QByteArray leaves;
  std::vector<Entry> level = entries;
  for (int l = 0; l < o.leafLevels; ++l) {
    std::vector<Entry> up;
    // Five entries at two per leaf give three leaves, and a second level gives two; entriesPerLeaf
    // must be positive for the loop to advance.
    for (std::size_t i = 0; i < level.size(); i += std::size_t(o.entriesPerLeaf)) {
      std::vector<Entry> chunk(level.begin() + qsizetype(i),
                               level.begin() + qsizetype(std::min(level.size(), i + std::size_t(o.entriesPerLeaf))));
      const QByteArray bytes = pack(chunk);
      // Run length 0 marks a pointer to a leaf, with its offset counted from the start of the
      // leaves block.
      up.push_back({chunk.front().tileId, std::uint64_t(leaves.size()), std::uint64_t(bytes.size()), 0});
      leaves.append(bytes);
    }
    level = up;
  }
  const QByteArray root = pack(level);
  QByteArray header(127, '\0');
  std::memcpy(header.data(), o.badMagic ? "PMTilez" : "PMTiles", 7);
  header[7] = char(o.version);
  const std::uint64_t rootOffset = 127;
  const std::uint64_t leafOffset = rootOffset + std::uint64_t(root.size());
  const std::uint64_t dataOffset = leafOffset + std::uint64_t(leaves.size());
  putU64(header, 8, rootOffset);
  putU64(header, 16, std::uint64_t(root.size()));
  putU64(header, 40, leafOffset);
  putU64(header, 48, std::uint64_t(leaves.size()));
  putU64(header, 56, dataOffset);
  putU64(header, 64, std::uint64_t(data.size()));
  // An explicit value changes only this header byte, not how the directories were packed, so the
  // two can disagree.
  header[97] = char(o.internalCompression ? o.internalCompression : (o.gzipDirectories ? 2 : 1));
  header[98] = char(o.tileCompression);
  header[99] = 1;
  header[100] = char(o.minZoom);
  header[101] = char(o.maxZoom);
  return header + root + leaves + data;
}

}  // namespace pmtiles_test
