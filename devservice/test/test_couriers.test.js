import test from 'node:test';
import assert from 'node:assert/strict';
import { startService } from './helpers.js';

test('test couriers and restaurants: placing within the limits, the restaurant records, removing, a centre without them', async (t) => {
  const s = await startService();
  t.after(() => s.stop());
  const token = (await s.login()).tokens.accessToken;
  const post = (path, body) => s.call('POST', `/v1${path}`, { body, token, headers: { 'idempotency-key': `k-${Math.random()}` } });
  const get = async (path) => (await s.call('GET', `/v1${path}`, { token })).json.data;
  const main = (await get('/centers/cnt_kadikoy/operation-zones')).zones.find((z) => z.kind === 'MAIN_SERVICE_AREA');
  const cell = main.cells[Math.floor(main.cells.length / 2)];
  const point = {
    latitude: cell.boundary.reduce((a, p) => a + p.latitude, 0) / cell.boundary.length,
    longitude: cell.boundary.reduce((a, p) => a + p.longitude, 0) / cell.boundary.length,
  };

  const empty = await get('/centers/cnt_kadikoy/test-couriers');
  assert.equal(empty.available, true);
  assert.deepEqual([empty.couriers.length, empty.testRestaurants.length, empty.testRestaurantCount], [0, 0, 0]);
  assert.deepEqual(empty.limits, { couriers: 20, orders: 50, durationMinutes: 60, restaurants: 20, addCouriers: 20, activeCouriers: 20 });

  // a placed courier and restaurant answer the whole view
  const placed = (await post('/centers/cnt_kadikoy/test-couriers', { point })).json.data;
  assert.equal(placed.available, true);
  assert.equal(placed.couriers.length, 1);
  assert.equal(placed.couriers[0].activePackageCount, 0);
  assert.ok(placed.limits);
  const withRestaurant = (await post('/centers/cnt_kadikoy/test-restaurants', { point })).json.data;
  assert.equal(withRestaurant.testRestaurantCount, 1);
  const [restaurant] = withRestaurant.testRestaurants;
  assert.equal(restaurant.name, 'Test Restoran 1');
  assert.ok(Math.abs(restaurant.point.latitude - point.latitude) < 1e-5);
  // the test restaurant is a restaurant record of the centre, marked as simulated
  const record = (await get('/restaurants?centerId=cnt_kadikoy')).find((r) => r.id === restaurant.id);
  assert.equal(record.simulated, true);
  assert.equal(record.status, 'ACTIVE');
  // the restaurant defaults reach it as well
  const defaults = (await s.call('PATCH', '/v1/restaurants/defaults', { token, body: { centerId: 'cnt_kadikoy', centerPreparationExtraMinutes: 4 } })).json.data;
  const live = (await get('/restaurants?centerId=cnt_kadikoy')).filter((r) => r.status !== 'ARCHIVED');
  assert.equal(defaults.updatedRestaurantCount, live.length);
  assert.equal((await get('/restaurants?centerId=cnt_kadikoy')).find((r) => r.id === restaurant.id).centerPreparationExtraMinutes, 4);

  // limits
  assert.equal((await post('/centers/cnt_kadikoy/test-restaurants', { point: { latitude: 10, longitude: 10 } })).status, 400);
  await s.call('POST', '/__test/zones', { body: { testLimits: { activeCouriers: 1, restaurants: 1 } } });
  const full = await post('/centers/cnt_kadikoy/test-couriers', { point });
  assert.equal(full.status, 409);
  assert.equal(full.json.code, 'TEST_COURIER_LIMIT_REACHED');
  assert.equal((await post('/centers/cnt_kadikoy/test-restaurants', { point })).status, 409);
  await s.call('POST', '/__test/zones', { body: { testLimits: { addCouriers: 0 } } });
  assert.equal((await post('/centers/cnt_kadikoy/test-couriers', { point })).status, 409, 'no room to add whatever the count');
  await s.call('POST', '/__test/zones', { body: { testLimits: null } });

  // removing: the couriers answer the view, the restaurants {removedCount, view}
  const noCouriers = (await post('/centers/cnt_kadikoy/test-couriers/remove', {})).json.data;
  assert.equal(noCouriers.couriers.length, 0);
  assert.equal(noCouriers.available, true);
  const removed = (await post('/centers/cnt_kadikoy/test-restaurants/remove', {})).json.data;
  assert.equal(removed.removedCount, 1);
  assert.equal(removed.view.testRestaurantCount, 0);
  assert.equal((await get('/restaurants?centerId=cnt_kadikoy')).find((r) => r.id === restaurant.id), undefined);

  // Beşiktaş has no test couriers
  const bjk = (await s.login('besiktas@velmora.test', 'Besiktas.2026')).tokens.accessToken;
  const other = (await s.call('GET', '/v1/centers/cnt_besiktas/test-couriers', { token: bjk })).json.data;
  assert.equal(other.available, false);
  const refused = await s.call('POST', '/v1/centers/cnt_besiktas/test-scenario', { token: bjk, body: { couriers: 1, orders: 1, durationMinutes: 1 } });
  assert.equal(refused.status, 409);
  assert.equal(refused.json.code, 'TEST_COURIERS_UNAVAILABLE');

  // a viewer changes nothing
  const viewer = (await s.login('izleyici@velmora.test', 'Izleyici.2026')).tokens.accessToken;
  const denied = await s.call('POST', '/v1/centers/cnt_kadikoy/test-couriers/remove', { token: viewer, body: {} });
  assert.equal(denied.status, 403);
});

test('a scenario: bounds, couriers and restaurants it adds, and orders created as its time passes', async (t) => {
  const s = await startService();
  t.after(() => s.stop());
  t.mock.timers.enable({ apis: ['Date'], now: Date.parse('2026-03-10T09:00:00Z') });
  const token = (await s.login()).tokens.accessToken;
  const post = (path, body) => s.call('POST', `/v1${path}`, { body, token, headers: { 'idempotency-key': `k-${Math.random()}` } });
  const view = async () => (await s.call('GET', '/v1/centers/cnt_kadikoy/test-couriers', { token })).json.data;

  for (const body of [
    { couriers: 0, orders: 10, durationMinutes: 10 },
    { couriers: 21, orders: 10, durationMinutes: 10 },
    { couriers: 2, orders: 51, durationMinutes: 10 },
    { couriers: 2, orders: 10, durationMinutes: 61 },
    { couriers: 2, orders: 10, durationMinutes: 10, restaurants: 0 },
    { couriers: 2, orders: '10', durationMinutes: 10 },
    { couriers: 2, orders: 3, durationMinutes: 10, dropoffPoints: [{ latitude: 40.99, longitude: 29.03 }] },
  ]) {
    assert.equal((await post('/centers/cnt_kadikoy/test-scenario', body)).status, 400, JSON.stringify(body));
  }

  const startReply = (await post('/centers/cnt_kadikoy/test-scenario', {
    couriers: 3, restaurants: 2, orders: 50, durationMinutes: 4,
    courierStartPoints: [{ latitude: 40.99, longitude: 29.03 }, { latitude: 40.991, longitude: 29.031 }, { latitude: 40.992, longitude: 29.032 }],
  }));
  assert.equal(startReply.status, 200, JSON.stringify(startReply.json));
  const started = startReply.json.data;
  assert.equal(started.couriers.length, 3);
  assert.deepEqual(started.couriers[1].location, { latitude: 40.991, longitude: 29.031 });
  assert.equal(started.testRestaurantCount, 2);
  assert.deepEqual([started.scenario.created, started.scenario.failed, started.scenario.total], [0, 0, 50]);
  assert.equal(started.scenario.endsAt, '2026-03-10T09:04:00.000Z');
  const again = await post('/centers/cnt_kadikoy/test-scenario', { couriers: 3, orders: 5, durationMinutes: 5 });
  assert.equal(again.status, 409, 'one scenario at a time');

  // half way: half of the orders, the packages shared out among the couriers
  t.mock.timers.setTime(Date.parse('2026-03-10T09:02:00Z'));
  const half = await view();
  assert.equal(half.scenario.created + half.scenario.failed, 25);
  assert.equal(half.scenario.failed, 1);
  const loads = half.couriers.map((c) => c.activePackageCount);
  assert.equal(loads.reduce((a, b) => a + b, 0), half.scenario.created);
  assert.ok(Math.max(...loads) - Math.min(...loads) <= 1);

  // at the end every order is done; later the couriers are idle again
  t.mock.timers.setTime(Date.parse('2026-03-10T09:04:30Z'));
  const done = await view();
  assert.equal(done.scenario.created + done.scenario.failed, 50);
  t.mock.timers.setTime(Date.parse('2026-03-10T09:12:01Z'));
  const later = await view();
  assert.ok(later.couriers.every((c) => c.activePackageCount === 0));
  // a new scenario may start once the last one is over, keeping the couriers that exist
  const next = (await post('/centers/cnt_kadikoy/test-scenario', { couriers: 2, orders: 5, durationMinutes: 5 })).json.data;
  assert.equal(next.couriers.length, 3);
  assert.equal(next.scenario.total, 5);
});
