// The map host of the stand-in: the style document, TileJSON, vector tiles by URL
// template, the same tiles as PMTiles archives read with range requests, and the sprite
// sheets. Outside "/v1", like the real map host.
//
//   GET /style.json, /maps/style.json        style over TileJSON and tile URLs
//   GET /maps/style-pmtiles.json             the same style over the PMTiles archive
//   GET /maps/style-all.json                 both: TileJSON source and the archive
//   GET /maps/tiles.json                     TileJSON (relative tile template)
//   GET /maps/tiles/{z}/{x}/{y}.pbf          200 MVT, or 404 where the map has nothing
//   GET /maps/istanbul.pmtiles               ranges answered with 206
//   GET /maps/istanbul-deep.pmtiles          two levels of small leaf directories
//   GET /maps/ranges-ignored/istanbul.pmtiles  ignores Range: 200 with the whole archive
//   GET /maps/strict-ranges/small.pmtiles    a 10 KB archive; 416 for a range past its end
//   GET /maps/sprites/sprite[@2x].json|png
//
// Faults of the test API apply as everywhere; a fault with `shortRange: n` also cuts n
// bytes off the end of a 206 body (a truncated range answer with a matching length).
import { gzipSync } from 'node:zlib';
import { jsonReply } from './http.js';
import { archive, vectorTile } from './mapdata/index.js';
import { spriteSheets } from './mapdata/sprites.js';
import { styleDocument, tileJson } from './mapdata/style.js';

export const isMapPath = (pathname) => pathname === '/style.json' || pathname.startsWith('/maps/');

const notFound = (pathname) => jsonReply(404, { message: `Cannot GET ${pathname}`, code: 'NOT_FOUND' });
const bytesReply = (status, body, type, extra = {}) => ({ status, headers: { 'content-type': type, ...extra }, body });

function rangeOf(header, size) {
  const m = /^bytes=(\d+)-(\d*)$/.exec(String(header ?? '').trim());
  if (!m) return null;
  const start = Number(m[1]);
  const end = m[2] === '' ? size - 1 : Number(m[2]);
  return { start, end };
}

function serveArchive(req, bytes, { ignoreRanges = false, strict = false } = {}, fault = null) {
  const type = 'application/vnd.pmtiles';
  const range = ignoreRanges ? null : rangeOf(req.headers.range, bytes.length);
  if (!range) return bytesReply(200, bytes, type, { 'accept-ranges': ignoreRanges ? 'none' : 'bytes' });
  if (range.start >= bytes.length || range.end < range.start || (strict && range.end >= bytes.length)) {
    return bytesReply(416, Buffer.alloc(0), type, { 'content-range': `bytes */${bytes.length}` });
  }
  const end = Math.min(range.end, bytes.length - 1);
  let body = bytes.subarray(range.start, end + 1);
  if (fault?.shortRange) body = body.subarray(0, Math.max(0, body.length - Number(fault.shortRange)));
  return bytesReply(206, body, type, { 'content-range': `bytes ${range.start}-${end}/${bytes.length}`, 'accept-ranges': 'bytes' });
}

/** The reply for a map path (see isMapPath), or a 404. */
export async function mapReply(req, url, fault = null) {
  const path = url.pathname;
  if (req.method !== 'GET' && req.method !== 'HEAD') return jsonReply(405, { message: 'Method Not Allowed', code: 'METHOD_NOT_ALLOWED' });
  if (path === '/style.json' || path === '/maps/style.json') return jsonReply(200, styleDocument());
  if (path === '/maps/style-pmtiles.json') return jsonReply(200, styleDocument({ pmtiles: true }));
  if (path === '/maps/style-all.json') return jsonReply(200, styleDocument({ both: true }));
  if (path === '/maps/tiles.json') return jsonReply(200, tileJson());
  let m = /^\/maps\/tiles(-gz)?\/(\d+)\/(\d+)\/(\d+)\.pbf$/.exec(path);
  if (m) {
    const bytes = vectorTile(Number(m[2]), Number(m[3]), Number(m[4]));
    if (!bytes) return notFound(path);
    return bytesReply(200, m[1] ? gzipSync(bytes) : bytes, 'application/vnd.mapbox-vector-tile');
  }
  if (path === '/maps/istanbul.pmtiles') return serveArchive(req, archive('standard'), {}, fault);
  if (path === '/maps/istanbul-deep.pmtiles') return serveArchive(req, archive('deep'), {}, fault);
  if (path === '/maps/ranges-ignored/istanbul.pmtiles') return serveArchive(req, archive('standard'), { ignoreRanges: true }, fault);
  if (path === '/maps/strict-ranges/small.pmtiles') return serveArchive(req, archive('small'), { strict: true }, fault);
  m = /^\/maps\/sprites\/sprite(@2x)?\.(json|png)$/.exec(path);
  if (m) {
    const sheet = spriteSheets()[m[1] ? 2 : 1];
    return m[2] === 'json' ? jsonReply(200, sheet.index) : bytesReply(200, sheet.png, 'image/png');
  }
  return notFound(path);
}
