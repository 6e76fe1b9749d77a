// Times today's coverage rasterizer beside an earlier revision's in one run: the `engine` and
// `previous` cases of bench_raster_peers (the earlier revision is VELMORA_BENCH_RASTER_PREVIOUS
// in bench/CMakeLists.txt, renamed and compiled into the bench), their repetitions shuffled
// together so that the two sides alternate through the run. Prints for each case the median
// and range of the drawing thread's time on each side, the ratio previous / engine (above 1:
// today's is faster) and both sides' pixel error against the bench's 16 x 16 reference.
//
//   flock /work/bench.lock taskset -c 3 node bench/raster_ab.mjs \
//       [build/bench/bench_raster_peers] [repetitions, default 6] [cases, a regex, default all]
//
// e.g. `... node bench/raster_ab.mjs build/bench/bench_raster_peers 8 'Line/opaque'`.
import { execFileSync } from 'node:child_process';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const bench = process.argv[2] || join(here, '..', 'build', 'bench', 'bench_raster_peers');
const repetitions = Number(process.argv[3] || 6);
const cases = process.argv[4] || '.';

const out = execFileSync(
  bench,
  [
    `--benchmark_filter=^(${cases}).*/(engine|previous)/`,
    `--benchmark_repetitions=${repetitions}`,
    '--benchmark_enable_random_interleaving=true',
    '--benchmark_format=json',
  ],
  { encoding: 'utf8', maxBuffer: 64 << 20, stdio: ['ignore', 'pipe', 'inherit'] },
);
// The spread of a counter that never moves (err_over8_pct 0) is written as NaN.
const report = JSON.parse(out.replace(/:\s*-?(NaN|nan|inf|Infinity)\b/g, ': null'));

// case -> side -> { times, err }
const byCase = new Map();
for (const b of report.benchmarks) {
  if (b.run_type !== 'iteration') continue;
  // e.g. Fill/opaque/512/engine/min_time:1.000/manual_time
  const parts = (b.run_name || b.name).split('/');
  const at = parts.findIndex((p) => p === 'engine' || p === 'previous');
  if (at < 0) continue;
  const key = parts.slice(0, at).join('/'), side = parts[at];
  if (!byCase.has(key)) byCase.set(key, {});
  const entry = (byCase.get(key)[side] ||= { times: [], err: [] });
  entry.times.push(b.real_time);
  entry.err.push(b.err_mean);
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const ms = (x) => x.toFixed(2);
const range = (xs) => `${ms(Math.min(...xs))}-${ms(Math.max(...xs))}`;

console.log(`| case | previous ms | engine ms | previous / engine | err_mean previous / engine |`);
console.log(`|---|---|---|---|---|`);
for (const [key, sides] of byCase) {
  const p = sides.previous, e = sides.engine;
  if (!p || !e) continue;
  const ratio = median(p.times) / median(e.times);
  const errs = `${median(p.err).toFixed(4)} / ${median(e.err).toFixed(4)}`;
  console.log(
    `| ${key} | ${ms(median(p.times))} (${range(p.times)}) | ${ms(median(e.times))} (${range(e.times)}) | ` +
      `${ratio.toFixed(2)}× | ${errs} |`,
  );
}
