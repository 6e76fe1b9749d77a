// The demo map's data, built on first use and kept for the life of the process: land from
// the extracted shoreline, the generated street network, vector tiles for zooms 10 to 16,
// the same tiles as PMTiles archives, and the sprite sheets.
import { buildLand } from './land.js';
import { buildStreets } from './streets.js';
import { encodeTile, tileFeatures, tileRange } from './mvt.js';
import { writePmtiles } from './pmtiles.js';

export const MIN_ZOOM = 10;
export const MAX_ZOOM = 16;

let data = null;
const tiles = new Map();
const archives = new Map();

function mapData() {
  if (!data) {
    const land = buildLand();
    data = { land, streets: buildStreets(land) };
  }
  return data;
}

/** The tile's MVT bytes, or null when the map has nothing there. */
export function vectorTile(z, x, y) {
  if (z < MIN_ZOOM || z > MAX_ZOOM) return null;
  const key = `${z}/${x}/${y}`;
  if (tiles.has(key)) return tiles.get(key);
  const d = mapData();
  const r = tileRange(d.land.bbox, z);
  let bytes = null;
  if (x >= r.minX && x <= r.maxX && y >= r.minY && y <= r.maxY) {
    const layers = tileFeatures(d, z, x, y);
    if (layers.length) bytes = encodeTile(layers);
  }
  tiles.set(key, bytes);
  return bytes;
}

export function allTiles(minZoom = MIN_ZOOM, maxZoom = MAX_ZOOM) {
  const d = mapData();
  const out = [];
  for (let z = minZoom; z <= maxZoom; z += 1) {
    const r = tileRange(d.land.bbox, z);
    for (let x = r.minX; x <= r.maxX; x += 1) {
      for (let y = r.minY; y <= r.maxY; y += 1) {
        const bytes = vectorTile(z, x, y);
        if (bytes) out.push({ z, x, y, data: bytes });
      }
    }
  }
  return out;
}

/**
 * "standard": every zoom, one level of leaf directories of 256 entries; "deep": two levels of
 * small leaf directories; "small": zooms 10 and 11 only, shorter than the 16 KiB first read.
 */
export function archive(kind = 'standard') {
  if (archives.has(kind)) return archives.get(kind);
  const { bbox } = mapData().land;
  const base = { bounds: [bbox.west, bbox.south, bbox.east, bbox.north], center: [29.02, 41.02, 12] };
  let bytes;
  if (kind === 'deep') bytes = writePmtiles(allTiles(), { ...base, leafLevels: 2, leafSize: 16, minZoom: MIN_ZOOM, maxZoom: MAX_ZOOM });
  else if (kind === 'small') bytes = writePmtiles(allTiles(10, 11), { ...base, minZoom: 10, maxZoom: 11 });
  else bytes = writePmtiles(allTiles(), { ...base, leafLevels: 1, leafSize: 256, minZoom: MIN_ZOOM, maxZoom: MAX_ZOOM });
  archives.set(kind, bytes);
  return bytes;
}
