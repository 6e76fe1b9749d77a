import test from 'node:test';
import assert from 'node:assert/strict';
import { startService } from './helpers.js';

const square = (lat, lng, d) => [
  { latitude: lat - d, longitude: lng - d }, { latitude: lat - d, longitude: lng + d },
  { latitude: lat + d, longitude: lng + d }, { latitude: lat + d, longitude: lng - d },
];
const cellIds = (z) => z.cells.map((c) => c.h3Cell);

test('zone previews, the area search and coverage, saving and archiving', async (t) => {
  const s = await startService();
  t.after(() => s.stop());
  const { tokens } = await s.login();
  const token = tokens.accessToken;
  const post = (path, body) => s.call('POST', `/v1${path}`, { body, token, headers: { 'idempotency-key': `k-${Math.random()}` } });

  // a drawn polygon at resolution 10, with outlines and coverage; removing a cell takes it out
  const drawn = (await post('/operation-zones/preview', { polygon: square(40.99, 29.03, 0.003), addedCells: [], removedCells: [] })).json.data;
  assert.ok(drawn.cellCount > 20);
  assert.equal(drawn.h3Resolution, 10);
  assert.ok(drawn.cells[0].boundary.length >= 6);
  assert.equal(drawn.coverage.length, 1);
  const gone = drawn.cells[5].h3Cell;
  const less = (await post('/operation-zones/preview', { polygon: drawn.polygon, baseCells: drawn.baseCells, addedCells: [], removedCells: [gone] })).json.data;
  assert.equal(less.cellCount, drawn.cellCount - 1);
  assert.ok(!cellIds(less).includes(gone));
  const grown = (await post('/operation-zones/preview', { baseCells: cellIds(drawn), transform: 'EXPAND_ONE_RING' })).json.data;
  assert.ok(grown.cellCount > drawn.cellCount);
  const tiny = (await post('/operation-zones/preview', { polygon: square(40.99, 29.03, 0.00001) })).json.data;
  assert.equal(tiny.cellCount, 0);
  const broken = await post('/operation-zones/preview', { polygon: [{ latitude: 1 }] });
  assert.equal(broken.status, 400);
  assert.match(broken.json.message, /OPERATION_ZONE_POLYGON_INVALID/);

  // search and coverage
  const found = await s.call('GET', `/v1/operation-zones/administrative-search?query=${encodeURIComponent('caferağa')}`, { token });
  const hood = found.json.data.candidates.find((c) => c.kind === 'NEIGHBORHOOD');
  assert.equal(hood.area.district, 'Kadıköy');
  const coverage = (await post('/operation-zones/administrative-coverage', { areas: [hood.area] })).json.data;
  assert.equal(coverage.status, 'AVAILABLE');
  assert.ok(coverage.coverage.cellCount > 50);
  assert.equal(coverage.coverage.polygon.length, 4);
  await s.call('POST', '/__test/zones', { body: { coverage: 'LOCAL_ADDRESS_CATALOG_NOT_CONFIGURED' } });
  const off = (await post('/operation-zones/administrative-coverage', { areas: [hood.area] })).json.data;
  assert.equal(off.code, 'LOCAL_ADDRESS_CATALOG_NOT_CONFIGURED');

  // a subzone inside the main area, a stale version, archiving, the next list
  const list = async () => (await s.call('GET', '/v1/centers/cnt_kadikoy/operation-zones', { token })).json.data.zones;
  const main = (await list()).find((z) => z.kind === 'MAIN_SERVICE_AREA');
  const inside = cellIds(main).slice(0, 30);
  const far = (await post('/operation-zones/preview', { polygon: square(41.2, 28.5, 0.003) })).json.data;
  const created = await post('/centers/cnt_kadikoy/operation-zones', {
    name: 'Deneme', kind: 'SUBZONE', parentZoneId: main.id, baseCells: inside, addedCells: [], removedCells: [], courierIds: [], overflowLimit: 8,
  });
  assert.equal(created.status, 201);
  const zone = created.json.data;
  assert.equal(zone.cellCount, 30);
  const outside = await post('/centers/cnt_kadikoy/operation-zones', { name: 'Dışarı', kind: 'SUBZONE', parentZoneId: main.id, baseCells: cellIds(far).slice(0, 5), overflowLimit: 8 });
  assert.equal(outside.status, 400);
  const second = await post('/centers/cnt_kadikoy/operation-zones', { name: 'İkinci ana', kind: 'MAIN_SERVICE_AREA', baseCells: inside, overflowLimit: 8 });
  assert.equal(second.status, 409);
  const stale = await s.call('PATCH', `/v1/operation-zones/${zone.id}`, { token, body: { name: 'Yeni ad', kind: 'SUBZONE', baseCells: inside, expectedVersion: 7, overflowLimit: 8 } });
  assert.equal(stale.status, 409);
  const patched = await s.call('PATCH', `/v1/operation-zones/${zone.id}`, { token, body: { name: 'Yeni ad', kind: 'SUBZONE', baseCells: inside, expectedVersion: 1, overflowLimit: 8 } });
  assert.equal(patched.json.data.version, 2);
  assert.equal((await post(`/operation-zones/${main.id}/archive`, { expectedVersion: main.version })).status, 409);
  assert.equal((await post(`/operation-zones/${zone.id}/archive`, { expectedVersion: 2 })).json.data.status, 'ARCHIVED');
  assert.equal((await list()).find((z) => z.id === zone.id).status, 'ARCHIVED');

  // a viewer changes nothing
  const viewer = (await s.login('izleyici@velmora.test', 'Izleyici.2026')).tokens.accessToken;
  const refused = await s.call('POST', '/v1/centers/cnt_kadikoy/operation-zones', { token: viewer, body: { name: 'X', kind: 'SUBZONE' } });
  assert.equal(refused.status, 403);

  // test couriers inside the area, up to the limit
  const at = main.cells[Math.floor(main.cells.length / 2)].boundary[0];
  const centre = main.cells[Math.floor(main.cells.length / 2)];
  const [lat, lng] = [centre.boundary.reduce((a, p) => a + p.latitude, 0) / centre.boundary.length, centre.boundary.reduce((a, p) => a + p.longitude, 0) / centre.boundary.length];
  assert.ok(at);
  const placed = await post('/centers/cnt_kadikoy/test-couriers', { point: { latitude: lat, longitude: lng } });
  assert.equal(placed.json.data.couriers.length, 1);
  assert.equal((await post('/centers/cnt_kadikoy/test-restaurants', { point: { latitude: 10, longitude: 10 } })).status, 400);
  await s.call('POST', '/__test/zones', { body: { testLimits: { activeCouriers: 1 } } });
  assert.equal((await post('/centers/cnt_kadikoy/test-couriers', { point: { latitude: lat, longitude: lng } })).status, 409);
});
