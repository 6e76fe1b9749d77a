// A small Mapbox Vector Tile (version 2) encoder: protocol buffers by hand, geometry
// commands with zig-zag deltas, lines and polygons clipped to the tile with a buffer.

export const EXTENT = 4096;
const BUFFER = 64;

class Writer {
  constructor() { this.bytes = []; }
  varint(v) {
    let n = v;
    while (n >= 0x80) {
      this.bytes.push((n % 0x80) | 0x80);
      n = Math.floor(n / 0x80);
    }
    this.bytes.push(n);
  }
  tag(field, wire) { this.varint(field * 8 + wire); }
  uint(field, v) { this.tag(field, 0); this.varint(v); }
  raw(field, buf) { this.tag(field, 2); this.varint(buf.length); for (const b of buf) this.bytes.push(b); }
  string(field, s) { this.raw(field, Buffer.from(s, 'utf8')); }
  packed(field, values) { const w = new Writer(); for (const v of values) w.varint(v); this.raw(field, w.bytes); }
  double(field, d) { this.tag(field, 1); const b = Buffer.alloc(8); b.writeDoubleLE(d); for (const x of b) this.bytes.push(x); }
}

const zigzag = (n) => (n >= 0 ? n * 2 : -n * 2 - 1);

function encodeValue(v) {
  const w = new Writer();
  if (typeof v === 'string') w.string(1, v);
  else if (typeof v === 'boolean') w.uint(7, v ? 1 : 0);
  else if (Number.isInteger(v) && v >= 0) w.uint(5, v);
  else if (Number.isInteger(v)) w.uint(6, zigzag(v));
  else w.double(3, v);
  return w.bytes;
}

function geometryCommands(type, parts) {
  const out = [];
  let cx = 0;
  let cy = 0;
  const move = (p) => { out.push(zigzag(p[0] - cx), zigzag(p[1] - cy)); cx = p[0]; cy = p[1]; };
  if (type === 1) {
    out.push((parts.length << 3) | 1);
    for (const p of parts) move(p);
    return out;
  }
  for (const part of parts) {
    out.push((1 << 3) | 1);
    move(part[0]);
    const rest = type === 3 ? part.slice(1) : part.slice(1);
    out.push((rest.length << 3) | 2);
    for (const p of rest) move(p);
    if (type === 3) out.push((1 << 3) | 7);
  }
  return out;
}

/** layers: [{ name, features: [{ id?, type: 1|2|3, geometry, properties }] }] -> Buffer */
export function encodeTile(layers) {
  const tile = new Writer();
  for (const layer of layers) {
    if (layer.features.length === 0) continue;
    const w = new Writer();
    w.uint(15, 2);
    w.string(1, layer.name);
    const keys = new Map();
    const values = new Map();
    const valueList = [];
    for (const f of layer.features) {
      const fw = new Writer();
      if (f.id !== undefined) fw.uint(1, f.id);
      const tags = [];
      for (const [k, v] of Object.entries(f.properties ?? {})) {
        if (v === undefined || v === null) continue;
        if (!keys.has(k)) keys.set(k, keys.size);
        const vk = `${typeof v}:${v}`;
        if (!values.has(vk)) { values.set(vk, valueList.length); valueList.push(v); }
        tags.push(keys.get(k), values.get(vk));
      }
      if (tags.length) fw.packed(2, tags);
      fw.uint(3, f.type);
      fw.packed(4, geometryCommands(f.type, f.geometry));
      w.raw(2, fw.bytes);
    }
    for (const k of keys.keys()) w.string(3, k);
    for (const v of valueList) w.raw(4, encodeValue(v));
    w.uint(5, EXTENT);
    tile.raw(3, w.bytes);
  }
  return Buffer.from(tile.bytes);
}

// ---- projection and clipping ------------------------------------------------------------

/** Web Mercator: [lon, lat] -> world position in tiles of zoom z. */
export function project([lon, lat], z) {
  const n = 2 ** z;
  const x = ((lon + 180) / 360) * n;
  const s = Math.sin((lat * Math.PI) / 180);
  const y = (0.5 - Math.log((1 + s) / (1 - s)) / (4 * Math.PI)) * n;
  return [x, y];
}

/** World position in tiles of zoom z -> [lon, lat]. */
export function unproject(x, y, z) {
  const n = 2 ** z;
  const lon = (x / n) * 360 - 180;
  const lat = (Math.atan(Math.sinh(Math.PI * (1 - (2 * y) / n))) * 180) / Math.PI;
  return [lon, lat];
}

export function tileRange(bbox, z) {
  const [x0, y0] = project([bbox.west, bbox.north], z);
  const [x1, y1] = project([bbox.east, bbox.south], z);
  return { minX: Math.floor(x0), maxX: Math.floor(x1), minY: Math.floor(y0), maxY: Math.floor(y1) };
}

const toTile = (p, z, tx, ty) => {
  const [x, y] = project(p, z);
  return [Math.round((x - tx) * EXTENT), Math.round((y - ty) * EXTENT)];
};

function dedupe(points, closed) {
  const out = [];
  for (const p of points) {
    const last = out[out.length - 1];
    if (!last || last[0] !== p[0] || last[1] !== p[1]) out.push(p);
  }
  if (closed && out.length > 1 && out[0][0] === out[out.length - 1][0] && out[0][1] === out[out.length - 1][1]) out.pop();
  return out;
}

function clipPolygon(ring) {
  const lo = -BUFFER;
  const hi = EXTENT + BUFFER;
  const edges = [
    [(p) => p[0] >= lo, (a, b) => [lo, a[1] + ((b[1] - a[1]) * (lo - a[0])) / (b[0] - a[0])]],
    [(p) => p[0] <= hi, (a, b) => [hi, a[1] + ((b[1] - a[1]) * (hi - a[0])) / (b[0] - a[0])]],
    [(p) => p[1] >= lo, (a, b) => [a[0] + ((b[0] - a[0]) * (lo - a[1])) / (b[1] - a[1]), lo]],
    [(p) => p[1] <= hi, (a, b) => [a[0] + ((b[0] - a[0]) * (hi - a[1])) / (b[1] - a[1]), hi]],
  ];
  let out = ring;
  for (const [inside, cut] of edges) {
    if (out.length === 0) break;
    const input = out;
    out = [];
    for (let i = 0; i < input.length; i += 1) {
      const cur = input[i];
      const prev = input[(i + input.length - 1) % input.length];
      if (inside(cur)) {
        if (!inside(prev)) out.push(cut(prev, cur));
        out.push(cur);
      } else if (inside(prev)) {
        out.push(cut(prev, cur));
      }
    }
  }
  return out.map((p) => [Math.round(p[0]), Math.round(p[1])]);
}

function clipLine(line) {
  const lo = -BUFFER;
  const hi = EXTENT + BUFFER;
  const inside = (p) => p[0] >= lo && p[0] <= hi && p[1] >= lo && p[1] <= hi;
  // Liang-Barsky per segment, joining consecutive pieces.
  const parts = [];
  let cur = [];
  for (let i = 0; i + 1 < line.length; i += 1) {
    const [a, b] = [line[i], line[i + 1]];
    let t0 = 0;
    let t1 = 1;
    const dx = b[0] - a[0];
    const dy = b[1] - a[1];
    let ok = true;
    for (const [p, q] of [[-dx, a[0] - lo], [dx, hi - a[0]], [-dy, a[1] - lo], [dy, hi - a[1]]]) {
      if (p === 0) { if (q < 0) ok = false; continue; }
      const r = q / p;
      if (p < 0) { if (r > t1) ok = false; else if (r > t0) t0 = r; } else if (r < t0) ok = false; else if (r < t1) t1 = r;
    }
    if (!ok) { if (cur.length >= 2) parts.push(cur); cur = []; continue; }
    const s = [Math.round(a[0] + t0 * dx), Math.round(a[1] + t0 * dy)];
    const e = [Math.round(a[0] + t1 * dx), Math.round(a[1] + t1 * dy)];
    if (cur.length === 0 || t0 > 0) { if (cur.length >= 2) parts.push(cur); cur = [s]; }
    cur.push(e);
    if (t1 < 1 || !inside(b)) { if (cur.length >= 2) parts.push(cur); cur = []; }
  }
  if (cur.length >= 2) parts.push(cur);
  return parts.map((p) => dedupe(p, false)).filter((p) => p.length >= 2);
}

const area = (ring) => {
  let s = 0;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i, i += 1) s += ring[j][0] * ring[i][1] - ring[i][0] * ring[j][1];
  return s / 2;
};

/** The features of one tile, clipped; empty layers left out. */
export function tileFeatures(data, z, tx, ty) {
  const { land, streets } = data;
  const layers = [];
  const landFeatures = [];
  for (const ring of land.polygons) {
    const clipped = dedupe(clipPolygon(ring.map((p) => toTile(p, z, tx, ty))), true);
    if (clipped.length < 3 || Math.abs(area(clipped)) < 1) continue;
    // Exterior rings wind clockwise on screen (positive area with y down).
    if (area(clipped) < 0) clipped.reverse();
    landFeatures.push({ type: 3, geometry: [clipped], properties: { class: 'land' } });
  }
  layers.push({ name: 'land', features: landFeatures });

  const minClass = z >= 14 ? 3 : z >= 13 ? 2 : z >= 12 ? 1 : 0;
  const rank = { primary: 0, secondary: 1, tertiary: 2, residential: 3 };
  const roads = [];
  const [west, north] = unproject(tx - 0.05, ty - 0.05, z);
  const [east, south] = unproject(tx + 1.05, ty + 1.05, z);
  streets.roads.forEach((r, i) => {
    if (rank[r.class] > minClass) return;
    r.bounds ??= r.line.reduce((b, [x, y]) => [Math.min(b[0], x), Math.min(b[1], y), Math.max(b[2], x), Math.max(b[3], y)],
      [Infinity, Infinity, -Infinity, -Infinity]);
    if (r.bounds[2] < west || r.bounds[0] > east || r.bounds[3] < south || r.bounds[1] > north) return;
    const parts = clipLine(r.line.map((p) => toTile(p, z, tx, ty)));
    if (parts.length) roads.push({ id: i + 1, type: 2, geometry: parts, properties: { class: r.class, name: r.name } });
  });
  layers.push({ name: 'roads', features: roads });

  const inTile = (p) => p[0] >= 0 && p[0] < EXTENT && p[1] >= 0 && p[1] < EXTENT;
  const places = [];
  if (z >= 11) {
    streets.places.forEach((p, i) => {
      if (p.class === 'neighbourhood' && z < 13) return;
      const at = toTile(p.at, z, tx, ty);
      if (inTile(at)) places.push({ id: i + 1, type: 1, geometry: [at], properties: { class: p.class, name: p.name } });
    });
  }
  layers.push({ name: 'places', features: places });

  const pois = [];
  if (z >= 14) {
    streets.pois.forEach((p, i) => {
      const at = toTile(p.at, z, tx, ty);
      if (inTile(at)) pois.push({ id: i + 1, type: 1, geometry: [at], properties: { name: p.name, icon: p.icon } });
    });
  }
  layers.push({ name: 'pois', features: pois });
  return layers.filter((l) => l.features.length > 0);
}
