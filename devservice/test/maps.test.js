import test from 'node:test';
import assert from 'node:assert/strict';
import { gunzipSync } from 'node:zlib';
import { startService } from './helpers.js';
import { buildLand, isLand } from '../src/mapdata/land.js';
import { buildStreets } from '../src/mapdata/streets.js';
import { zxyToTileId } from '../src/mapdata/pmtiles.js';
import { tileRange } from '../src/mapdata/mvt.js';

test('land and water come from the shoreline', () => {
  const land = buildLand();
  for (const p of [[29.03, 40.99], [28.95, 41.01], [29.01, 41.04]]) assert.equal(isLand(land, p), true, `${p} is land`);
  for (const p of [[29.0, 41.02], [29.0, 40.96], [28.955, 41.03]]) assert.equal(isLand(land, p), false, `${p} is water`);
});

test('streets lie on land and carry Turkish names', () => {
  const land = buildLand();
  const { roads, places } = buildStreets(land);
  assert.ok(roads.length > 200);
  for (const r of roads) for (const p of r.line) assert.ok(isLand(land, p), `${r.name} runs into the water`);
  const names = new Set(roads.map((r) => r.name));
  for (const n of ['Bağdat Caddesi', 'İstiklal Caddesi', 'Barbaros Bulvarı']) assert.ok(names.has(n), n);
  assert.ok(places.some((p) => p.name === 'Kadıköy'));
});

test('the archive ids follow the Hilbert curve', () => {
  assert.equal(zxyToTileId(0, 0, 0), 0);
  assert.equal(zxyToTileId(1, 1, 0), 4);
  assert.equal(zxyToTileId(14, 9000, 6000), 317057173);
});

test('map host: style, TileJSON, tiles, ranges and sprites', async () => {
  const s = await startService();
  try {
    const style = await (await fetch(`${s.base}/maps/style.json`)).json();
    assert.equal(style.version, 8);
    assert.equal(style.sources.velmora.url, 'tiles.json');
    const tj = await (await fetch(`${s.base}/maps/tiles.json`)).json();
    assert.deepEqual(tj.tiles, ['tiles/{z}/{x}/{y}.pbf']);
    const tile = await fetch(`${s.base}/maps/tiles/14/9513/6143.pbf`);
    assert.equal(tile.status, 200);
    const plain = Buffer.from(await tile.arrayBuffer());
    const gz = Buffer.from(await (await fetch(`${s.base}/maps/tiles-gz/14/9513/6143.pbf`)).arrayBuffer());
    assert.deepEqual(gunzipSync(gz), plain);
    assert.equal((await fetch(`${s.base}/maps/tiles/14/9000/5000.pbf`)).status, 404);
    const head = await fetch(`${s.base}/maps/istanbul.pmtiles`, { headers: { range: 'bytes=0-126' } });
    assert.equal(head.status, 206);
    const header = Buffer.from(await head.arrayBuffer());
    assert.equal(header.subarray(0, 7).toString('latin1'), 'PMTiles');
    assert.equal(header[7], 3);
    const ignored = await fetch(`${s.base}/maps/ranges-ignored/istanbul.pmtiles`, { headers: { range: 'bytes=0-126' } });
    assert.equal(ignored.status, 200);
    assert.equal((await fetch(`${s.base}/maps/strict-ranges/small.pmtiles`, { headers: { range: 'bytes=0-16383' } })).status, 416);
    const sheet = await fetch(`${s.base}/maps/sprites/sprite@2x.png`);
    assert.equal(sheet.headers.get('content-type'), 'image/png');
    const index = await (await fetch(`${s.base}/maps/sprites/sprite.json`)).json();
    assert.equal(index.dot.sdf, true);
    const r = tileRange({ west: 28.85, south: 40.93, east: 29.2, north: 41.13 }, 14);
    assert.ok(r.minX <= 9513 && 9513 <= r.maxX);
  } finally {
    await s.stop();
  }
});
