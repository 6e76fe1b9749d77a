// Decodes the real-world tile sets with a widely used JavaScript vector-tile decoder and its
// protobuf reader (versions pinned in package-lock.json), single-threaded, the way the
// engine's bench_tile_decode decodes them: every layer, every feature, its geometry and
// every property. Prints one JSON line per set: {"set", "tiles", "bytes", "rounds",
// "usPerTile", "bestUsPerTile"}: the median and the best of the timed rounds; and the same
// from gzip bytes ("usPerTileGzip", "bestUsPerTileGzip": Node's own zlib inflating each
// tile, gzipped at level 6 as the engine's bench does, before the decode).
//
//   node bench/peers/decode_peer.mjs [data dir] [seconds per set] [set ...]
//
// The data dir holds one folder per tile set (bench/data/real-world by default); the sets
// named after the seconds are run alone.
import { VectorTile } from '@mapbox/vector-tile';
import { PbfReader } from 'pbf';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { gunzipSync, gzipSync } from 'node:zlib';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const dataDir = process.argv[2] || join(here, '..', 'data', 'real-world');
const seconds = Number(process.argv[3] || 2);

// Sums what it read so that nothing can be skipped as unused.
let sink = 0;

function decodeTile(bytes) {
  const tile = new VectorTile(new PbfReader(bytes));
  for (const name in tile.layers) {
    const layer = tile.layers[name];
    for (let i = 0; i < layer.length; i++) {
      const feature = layer.feature(i);
      const rings = feature.loadGeometry();
      for (const ring of rings) sink += ring.length;
      for (const key in feature.properties) {
        const value = feature.properties[key];
        sink += typeof value === 'string' ? value.length : 1;
      }
    }
  }
}

// Rounds of the whole set until `budgetMs` is spent, each round's processor time per tile in
// microseconds (the garbage collector's helper threads included), as the engine's benchmarks
// report theirs.
function timeSet(tiles, budgetMs, decode = decodeTile) {
  const rounds = [];
  const end = performance.now() + budgetMs;
  do {
    const start = performance.now();
    const cpu = process.cpuUsage();
    let passes = 0;
    // A round lasts at least 50 ms so the timer's grain does not matter.
    do {
      for (const t of tiles) decode(t);
      ++passes;
    } while (performance.now() - start < 50);
    const used = process.cpuUsage(cpu);
    rounds.push((used.user + used.system) / (passes * tiles.length));
  } while (performance.now() < end);
  return rounds;
}

function median(values) {
  const v = [...values].sort((a, b) => a - b);
  const mid = v.length >> 1;
  return v.length % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

const only = process.argv.slice(4);
const sets = readdirSync(dataDir)
  .filter((d) => statSync(join(dataDir, d)).isDirectory() && (only.length === 0 || only.includes(d)))
  .sort();
for (const set of sets) {
  const files = readdirSync(join(dataDir, set)).filter((f) => f.endsWith('.mvt')).sort();
  const tiles = files.map((f) => new Uint8Array(readFileSync(join(dataDir, set, f))));
  const bytes = tiles.reduce((n, t) => n + t.length, 0);
  timeSet(tiles, 1000);  // warm-up: the JIT settles
  const rounds = timeSet(tiles, seconds * 1000);
  const gz = tiles.map((t) => gzipSync(t, { level: 6 }));
  const fromGzip = (t) => decodeTile(new Uint8Array(gunzipSync(t)));
  timeSet(gz, 500, fromGzip);
  const gzRounds = timeSet(gz, seconds * 1000, fromGzip);
  const round2 = (x) => Number(x.toFixed(2));
  console.log(JSON.stringify({
    set,
    tiles: tiles.length,
    bytes,
    rounds: rounds.length,
    usPerTile: round2(median(rounds)),
    bestUsPerTile: round2(Math.min(...rounds)),
    usPerTileGzip: round2(median(gzRounds)),
    bestUsPerTileGzip: round2(Math.min(...gzRounds)),
  }));
}
if (sink === 0) console.error('nothing decoded');
