import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startService, readEvents } from './helpers.js';

let s;
before(async () => { s = await startService(); });
after(async () => { await s.stop(); });

test('active orders page by 200 with a total, scoped to the centre', async () => {
  const t = (await s.login()).tokens.accessToken;
  await s.call('POST', '/__test/orders', { body: { count: 440, centerId: 'cnt_kadikoy', status: 'ASSIGNED' } });
  const seen = new Set();
  let offset = 0;
  let total = Infinity;
  let pages = 0;
  while (offset < total && pages < 10) {
    const r = await s.call('GET', `/v1/orders?scope=ACTIVE&limit=200&offset=${offset}`, { token: t });
    assert.equal(r.status, 200);
    total = r.json.data.total;
    for (const o of r.json.data.items) { seen.add(o.id); assert.equal(o.centerId, 'cnt_kadikoy'); }
    offset += r.json.data.items.length;
    pages += 1;
  }
  assert.equal(pages, 3);
  assert.equal(seen.size, total);
  assert.ok(total > 440);
  const other = await s.call('GET', '/v1/orders?scope=ACTIVE&centerId=cnt_besiktas', { token: t });
  assert.deepEqual([other.status, other.json.code], [403, 'CENTER_FORBIDDEN']);
  await s.call('POST', '/__test/reset');
});

test('the five reads, badges and cell areas answer the shapes the desktop reads', async () => {
  const admin = (await s.login('yonetici@velmora.test', 'Yonetici.2026', 'GLOBAL_ADMIN')).tokens.accessToken;
  const viewer = (await s.login('izleyici@velmora.test', 'Izleyici.2026')).tokens.accessToken;
  const owner = (await s.login()).tokens.accessToken;
  const centers = await s.call('GET', '/v1/centers', { token: admin });
  assert.equal(centers.json.data.length, 3);
  assert.equal((await s.call('GET', '/v1/centers', { token: owner })).json.data.length, 1);
  assert.equal(centers.json.data[0].operationsSetupStatus, 'COMPLETED');
  const couriers = (await s.call('GET', '/v1/couriers', { token: owner })).json.data;
  assert.equal(couriers.length, 20);
  const located = couriers.find((c) => c.currentLocation);
  assert.match(located.currentLocation.h3R10, /^8a[0-9a-f]{13}$/);
  const restaurants = (await s.call('GET', '/v1/restaurants?centerId=cnt_besiktas', { token: admin })).json.data;
  assert.ok(restaurants.every((r) => r.centerId === 'cnt_besiktas' && r.pickupAddress.fullText));

  assert.equal(typeof (await s.call('GET', '/v1/orders/conversations/unread-summary', { token: owner })).json.data.unreadMessageCount, 'number');
  const requests = (await s.call('GET', '/v1/center/membership-requests?centerId=cnt_kadikoy', { token: owner })).json.data;
  assert.ok(requests.some((r) => r.status === 'PENDING' && r.kind === 'COURIER'));
  assert.equal((await s.call('GET', '/v1/communication-safety/reports', { token: viewer })).status, 403);
  assert.ok((await s.call('GET', '/v1/communication-safety/reports', { token: owner })).json.data.some((r) => r.centerId === null));
  const threads = (await s.call('GET', '/v1/courier-support?centerId=cnt_kadikoy', { token: owner })).json.data;
  assert.ok(threads.some((r) => r.unreadMessageCount === '1'), 'a count written as text');

  const cells = [located.currentLocation.h3R10, '8a2a1072b59ffff', 'not-a-cell'];
  const areas = (await s.call('GET', `/v1/maps/cell-areas?cells=${cells.map(encodeURIComponent).join(',')}`, { token: owner })).json.data;
  assert.equal(areas.status, 'AVAILABLE');
  assert.equal(areas.areas[cells[0]].province, 'İstanbul');
  assert.match(areas.areas[cells[0]].neighborhood, / Mahallesi$/);
  assert.equal(areas.areas[cells[1]], undefined);
  const zones = (await s.call('GET', '/v1/centers/cnt_kadikoy/operation-zones', { token: owner })).json.data.zones;
  assert.equal(zones[0].kind, 'MAIN_SERVICE_AREA');
  assert.equal(zones[0].cellCount, zones[0].cells.length);
});

test('the live stream replays after Last-Event-ID, asks for a snapshot when the cursor is too old, and sends heartbeats', async () => {
  const t = (await s.login()).tokens.accessToken;
  await s.call('POST', '/__test/realtime', { body: { retain: 50 } });
  const emit = (type, organizationId, payload = {}) => s.call('POST', '/__test/events', { body: { type, organizationId, payload } });
  const a = (await emit('order.status.updated', 'cnt_kadikoy', { orderId: 'x', notificationKind: 'NONE' })).json;
  const b = (await emit('dispatch.intervention.updated', 'cnt_kadikoy', { interventionId: 'int_1', status: 'OPEN' })).json;
  await emit('order.status.updated', 'cnt_besiktas', {});
  const c = (await emit('center.membership-request.created', null, {})).json;

  const replay = await readEvents(s.base, t, { lastEventId: a.id, until: (ev) => ev.some((e) => e.id === c.id) });
  const ids = replay.events.filter((e) => e.id).map((e) => e.id);
  assert.equal(replay.events[0].type, 'connected');
  assert.deepEqual(ids, [b.id, c.id], 'another centre is not sent to its staff');

  await s.call('POST', '/__test/simulation/step', { body: { ticks: 5 } });
  const old = await readEvents(s.base, t, { lastEventId: a.id, until: (ev) => ev.some((e) => e.type === 'realtime.snapshot-required') });
  assert.ok(old.events.some((e) => e.type === 'realtime.snapshot-required'));
  const unknown = await readEvents(s.base, t, { lastEventId: 'garbage', until: (ev) => ev.length >= 2 });
  assert.equal(unknown.events[1].type, 'realtime.snapshot-required');

  await s.call('POST', '/__test/realtime', { body: { heartbeatMs: 100 } });
  const quiet = await readEvents(s.base, t, { until: (ev) => ev.some((e) => e.type === 'heartbeat') });
  assert.ok(quiet.events.some((e) => e.type === 'heartbeat'));

  const live = readEvents(s.base, t, { until: (ev) => ev.some((e) => e.type === 'courier.location.updated') });
  await new Promise((r) => setTimeout(r, 100));
  await s.call('POST', '/__test/simulation/step');
  const moved = (await live).events.find((e) => e.type === 'courier.location.updated');
  for (const k of ['latitude', 'longitude', 'recordedAt', 'h3R10']) assert.ok(moved.payload.location[k] !== undefined, k);
  assert.equal(moved.organizationId, 'cnt_kadikoy');
  assert.equal((await readEvents(s.base, 'nope')).status, 401);
  await s.call('POST', '/__test/reset');
});

test('the simulation moves orders through their states and the reads follow', async () => {
  const t = (await s.login()).tokens.accessToken;
  const before = (await s.call('GET', '/v1/orders?scope=ACTIVE&limit=200&offset=0', { token: t })).json.data.items;
  await s.call('POST', '/__test/simulation/step', { body: { ticks: 40 } });
  const after = (await s.call('GET', '/v1/orders?scope=ALL&limit=200&offset=0', { token: t })).json.data.items;
  const changed = before.filter((o) => after.find((x) => x.id === o.id).status !== o.status);
  assert.ok(changed.length > 0);
  assert.ok(after.some((o) => o.status === 'DELIVERED' && o.deliveredAt));
  await s.call('POST', '/__test/reset');
});

test('the test API is absent without its switch, and the DNS endpoint answers configured names', async () => {
  const plain = await startService({ testApi: false });
  try {
    assert.equal((await plain.call('POST', '/__test/reset')).status, 404);
  } finally {
    await plain.stop();
  }
  await s.call('POST', '/__test/dns', { body: { name: 'api.example.test', addresses: ['127.0.0.1'] } });
  const r = await fetch(`${s.base}/dns-query?name=api.example.test&type=A`, { headers: { accept: 'application/dns-json' } });
  assert.deepEqual((await r.json()).Answer, [{ name: 'api.example.test.', type: 1, TTL: 60, data: '127.0.0.1' }]);
  const missing = await (await fetch(`${s.base}/dns-query?name=nowhere.test&type=A`)).json();
  assert.equal(missing.Status, 3);
});

test('order records carry the money fields the program reads', async () => {
  const t = (await s.login()).tokens.accessToken;
  const items = (await s.call('GET', '/v1/orders?scope=ACTIVE&limit=200&offset=0', { token: t })).json.data.items;
  assert.ok(items.length > 0);
  for (const o of items) {
    assert.equal(Number.isInteger(o.orderAmountKurus), true, o.id);
    assert.ok(o.orderAmountKurus > 0, o.id);
    assert.equal('totalKurus' in o, false);
    assert.equal(Number.isInteger(o.collectionAmountKurus), true, o.id);
    if (o.collectionMethod === 'NONE') assert.equal(o.collectionAmountKurus, 0, o.id);
    else assert.ok(o.collectionAmountKurus >= o.orderAmountKurus, o.id);
  }
});
