// The project's own PMTiles version 3 writer: a 127-byte header, the root directory, leaf
// directories (one or two levels when the root would not fit in the first 16 KiB, or
// when asked for), and the tile data, with runs of identical neighbouring tiles merged.
import { gzipSync } from 'node:zlib';

/** The PMTiles v3 Hilbert tile id (arithmetic only: ids pass 2^32 from zoom 16 on). */
export function zxyToTileId(z, x, y) {
  let base = 0;
  for (let i = 0; i < z; i += 1) base += 4 ** i;
  let d = 0;
  let ux = x;
  let uy = y;
  for (let s = z > 0 ? 2 ** (z - 1) : 0; s >= 1; s /= 2) {
    const rx = Math.floor(ux / s) % 2;
    const ry = Math.floor(uy / s) % 2;
    d += s * s * ((3 * rx) ^ ry);
    ux %= s; // only the bits below s matter from here on
    uy %= s;
    if (ry === 0) {
      if (rx === 1) { ux = s - 1 - ux; uy = s - 1 - uy; }
      [ux, uy] = [uy, ux];
    }
  }
  return base + d;
}

function varint(out, v) {
  let n = v;
  while (n >= 0x80) { out.push((n % 0x80) | 0x80); n = Math.floor(n / 0x80); }
  out.push(n);
}

export function encodeDirectory(entries) {
  const out = [];
  varint(out, entries.length);
  let last = 0;
  for (const e of entries) { varint(out, e.tileId - last); last = e.tileId; }
  for (const e of entries) varint(out, e.runLength);
  for (const e of entries) varint(out, e.length);
  entries.forEach((e, i) => {
    const prev = entries[i - 1];
    varint(out, i > 0 && e.offset === prev.offset + prev.length ? 0 : e.offset + 1);
  });
  return Buffer.from(out);
}

function u64(buf, at, v) {
  buf.writeUInt32LE(v % 2 ** 32, at);
  buf.writeUInt32LE(Math.floor(v / 2 ** 32), at + 4);
}

/**
 * tiles: [{ z, x, y, data: Buffer }]; options: { leafSize, leafLevels, gzipDirectories,
 * minZoom, maxZoom, bounds: [w, s, e, n], center: [lon, lat, z] } -> Buffer
 */
export function writePmtiles(tiles, options = {}) {
  const { gzipDirectories = true, leafSize = 4096, leafLevels, bounds = [-180, -85, 180, 85], center = [0, 0, 0] } = options;
  const sorted = tiles.map((t) => ({ ...t, id: zxyToTileId(t.z, t.x, t.y) })).sort((a, b) => a.id - b.id);
  const chunks = [];
  let size = 0;
  const entries = [];
  const seen = new Map();
  for (const t of sorted) {
    const last = entries[entries.length - 1];
    const key = t.data.toString('base64');
    if (last && last.tileId + last.runLength === t.id && last.key === key) { last.runLength += 1; continue; }
    const offset = seen.get(key);
    if (offset !== undefined) {
      entries.push({ tileId: t.id, offset, length: t.data.length, runLength: 1, key });
      continue;
    }
    seen.set(key, size);
    entries.push({ tileId: t.id, offset: size, length: t.data.length, runLength: 1, key });
    chunks.push(t.data);
    size += t.data.length;
  }
  const pack = (list) => (gzipDirectories ? gzipSync(encodeDirectory(list)) : encodeDirectory(list));
  const leaves = [];
  let leafBytes = 0;
  const buildLevel = (list, per) => {
    const up = [];
    for (let i = 0; i < list.length; i += per) {
      const chunk = list.slice(i, i + per);
      const bytes = pack(chunk);
      up.push({ tileId: chunk[0].tileId, offset: leafBytes, length: bytes.length, runLength: 0 });
      leaves.push(bytes);
      leafBytes += bytes.length;
    }
    return up;
  };
  let level = entries;
  if (leafLevels !== undefined) {
    for (let l = 0; l < leafLevels; l += 1) level = buildLevel(level, leafSize);
  } else if (pack(entries).length > 16384 - 127) {
    level = buildLevel(entries, leafSize);
    while (pack(level).length > 16384 - 127) level = buildLevel(level, leafSize);
  }
  const root = pack(level);
  const header = Buffer.alloc(127);
  header.write('PMTiles', 0, 'latin1');
  header[7] = 3;
  const rootOffset = 127;
  const leafOffset = rootOffset + root.length;
  const dataOffset = leafOffset + leafBytes;
  u64(header, 8, rootOffset);
  u64(header, 16, root.length);
  u64(header, 24, dataOffset + size); // metadata: none, placed at the end
  u64(header, 32, 0);
  u64(header, 40, leafOffset);
  u64(header, 48, leafBytes);
  u64(header, 56, dataOffset);
  u64(header, 64, size);
  u64(header, 72, sorted.length);
  u64(header, 80, entries.length);
  u64(header, 88, chunks.length);
  header[96] = 1;
  header[97] = gzipDirectories ? 2 : 1;
  header[98] = 1;
  header[99] = 1; // vector tiles
  header[100] = options.minZoom ?? (sorted[0]?.z ?? 0);
  header[101] = options.maxZoom ?? sorted.reduce((m, t) => Math.max(m, t.z), 0);
  header.writeInt32LE(Math.round(bounds[0] * 1e7), 102);
  header.writeInt32LE(Math.round(bounds[1] * 1e7), 106);
  header.writeInt32LE(Math.round(bounds[2] * 1e7), 110);
  header.writeInt32LE(Math.round(bounds[3] * 1e7), 114);
  header[118] = center[2];
  header.writeInt32LE(Math.round(center[0] * 1e7), 119);
  header.writeInt32LE(Math.round(center[1] * 1e7), 123);
  return Buffer.concat([header, root, ...leaves, ...chunks]);
}
