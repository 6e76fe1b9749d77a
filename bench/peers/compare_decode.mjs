// Runs the JavaScript peer (decode_peer.mjs) and the engine's bench_tile_decode on the same
// real-world tile sets and prints processor time per tile side by side, with the engine's
// speed as a multiple of the peer's (higher is faster): the medians of both sides' rounds,
// then their best rounds. Each set's peer and engine run one after the other. The engine's
// cases from plain tile bytes are measured against the peer's decode of the same bytes;
// PrepareGzip (the tile as a server sends it) against the peer inflating the same gzip
// bytes with Node's zlib and then decoding them (the "JS gzip" column).
//
//   (cd bench/peers && npm ci)      # once
//   flock /work/bench.lock taskset -c 0,1 node bench/peers/compare_decode.mjs \
//       [build/bench/bench_tile_decode] [seconds per set]
//
// The tiles: every real-world set of the fixtures package `@mapbox/mvt-fixtures` that
// `npm ci` installs here (the densest tiles of them, every tag of every object of a city,
// hold 7 MB and 238,274 values), else the six sets of bench/data/real-world taken from it.
// VELMORA_BENCH_TILES points both at another folder of tile sets. Folders without plain
// .mvt tiles (the package's gzip set) are left out.
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, statSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const bench = process.argv[2] || join(here, '..', '..', 'build', 'bench', 'bench_tile_decode');
const seconds = process.argv[3] || '2';
const fixtures = join(here, 'node_modules', '@mapbox', 'mvt-fixtures', 'real-world');
const dataDir =
  process.env.VELMORA_BENCH_TILES || (existsSync(fixtures) ? fixtures : join(here, '..', 'data', 'real-world'));

// Set by set, the peer and then the engine, so that a change in the machine's load between
// the two falls on one set's figures, not on one side's. The engine: each case repeated, every
// repetition's time kept, so that both sides are summed up the same way: the median of their
// rounds (the figure that counts) and the best.
const sets = readdirSync(dataDir)
  .filter((d) => statSync(join(dataDir, d)).isDirectory() && readdirSync(join(dataDir, d)).some((f) => f.endsWith('.mvt')))
  .sort();
const repetitions = 10;
const cases = ['DecodeProperties', 'DecodeGeometry', 'Prepare', 'PrepareGzip'];
const peer = new Map();
const engine = new Map();  // "case/set" -> µs per tile of each repetition
for (const set of sets) {
  const peerOut = execFileSync(process.execPath, [join(here, 'decode_peer.mjs'), dataDir, seconds, set], {
    encoding: 'utf8',
  });
  for (const line of peerOut.trim().split('\n')) {
    const r = JSON.parse(line);
    peer.set(r.set, r);
  }
  const engineOut = execFileSync(bench, [
    `--benchmark_filter=^BM_Real(${cases.join('|')})/${set}$`,
    '--benchmark_format=json',
    `--benchmark_repetitions=${repetitions}`,
    `--benchmark_min_time=${Math.max(0.1, Number(seconds) / repetitions)}`,
  ], { encoding: 'utf8', env: { ...process.env, VELMORA_BENCH_TILES: dataDir }, maxBuffer: 64 << 20 });
  for (const b of JSON.parse(engineOut).benchmarks) {
    if (b.run_type !== 'iteration') continue;
    const [, name, s] = b.run_name.match(/^BM_Real(\w+)\/(.+)$/);
    const tiles = peer.get(s)?.tiles;
    if (!tiles) continue;
    const scale = { ns: 1e-3, us: 1, ms: 1e3, s: 1e6 }[b.time_unit];
    const key = `${name}/${s}`;
    if (!engine.has(key)) engine.set(key, []);
    engine.get(key).push((b.cpu_time * scale) / tiles);
  }
}
const median = (values) => {
  const v = [...values].sort((a, b) => a - b);
  const mid = v.length >> 1;
  return v.length % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
};

const pad = (s, n) => String(s).padStart(n);
const cell = (us, peerUs) => (us === undefined ? pad('-', 20) : pad(`${us.toFixed(0)} µs ${(peerUs / us).toFixed(2)}×`, 20));
function table(title, peerOf, peerGzipOf, engineOf) {
  console.log(title);
  console.log(
    `${'set'.padEnd(14)}${pad('tiles', 6)}${pad('KB', 7)}${pad('JS decode', 12)}${pad('JS gzip', 12)}` +
      cases.map((c) => pad(c, 20)).join(''),
  );
  for (const [set, p] of peer) {
    console.log(
      `${set.padEnd(14)}${pad(p.tiles, 6)}${pad(Math.round(p.bytes / 1024), 7)}${pad(`${peerOf(p).toFixed(0)} µs`, 12)}` +
        `${pad(`${peerGzipOf(p).toFixed(0)} µs`, 12)}` +
        cases.map((c) => {
          const reps = engine.get(`${c}/${set}`);
          return cell(reps && engineOf(reps), c === 'PrepareGzip' ? peerGzipOf(p) : peerOf(p));
        }).join(''),
    );
  }
}
table('Median of the rounds (JavaScript) and of the repetitions (engine):', (p) => p.usPerTile, (p) => p.usPerTileGzip, median);
table('Best round and best repetition:', (p) => p.bestUsPerTile, (p) => p.bestUsPerTileGzip, (reps) => Math.min(...reps));
console.log(
  `Processor time per tile; JavaScript ${[...peer.values()].map((p) => p.rounds).join('/')} rounds of 50 ms or more, ` +
    `engine ${repetitions} repetitions; × = the JavaScript decode's time over the engine's (PrepareGzip: the ` +
    `JavaScript inflate and decode's).`,
);
