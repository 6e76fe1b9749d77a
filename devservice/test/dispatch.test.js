import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startService } from './helpers.js';

let s;
before(async () => { s = await startService(); });
after(async () => { await s.stop(); });

const waiting = async (t) => (await s.call('GET', '/v1/orders?scope=ACTIVE&limit=200', { token: t })).json.data.items
  .filter((o) => o.status === 'CREATED' && !o.activeCourierId && !o.splitGroupId);

test('fit estimates answer every set, refuse more than twenty and need no idempotency key', async () => {
  await s.call('POST', '/__test/reset');
  const t = (await s.login()).tokens.accessToken;
  const [a, b] = await waiting(t);
  const sets = [
    { id: `cur_001:${a.id}`, courierId: 'cur_001', orderIds: [a.id] },
    { id: `cur_001:${[a.id, b.id].sort().join(',')}`, courierId: 'cur_001', orderIds: [b.id, a.id] },
  ];
  const r = await s.call('POST', '/v1/dispatch/fit-estimates', { token: t, body: { candidates: sets } });
  assert.equal(r.status, 200);
  const [one, two] = r.json.data.estimates;
  assert.equal(one.id, sets[0].id);
  assert.equal(one.status, 'AVAILABLE');
  for (const k of ['pickupEtaSeconds', 'incrementalDurationSeconds', 'incrementalDistanceMeters']) assert.equal(typeof one[k], 'number');
  assert.ok(['IN_ZONE', 'WITHIN_OVERFLOW', 'OUTSIDE_PREFERENCE'].includes(one.zoneFit.status));
  assert.equal(one.quality, 'ROUTED_STANDARD_APPROXIMATION');
  assert.deepEqual(two.orderIds, [b.id, a.id]);
  await s.call('POST', '/__test/patch', { body: { collection: 'couriers', id: 'cur_001', set: { currentLocation: null } } });
  const gone = await s.call('POST', '/v1/dispatch/fit-estimates', { token: t, body: { candidates: sets.slice(0, 1) } });
  assert.equal(gone.json.data.estimates[0].status, 'UNAVAILABLE');
  const many = Array.from({ length: 21 }, (_, i) => ({ id: `x${i}`, courierId: 'cur_001', orderIds: [a.id] }));
  const refused = await s.call('POST', '/v1/dispatch/fit-estimates', { token: t, body: { candidates: many } });
  assert.equal(refused.status, 400);
});

test('the H3 ranking echoes the restaurant and ranks or rejects the online couriers', async () => {
  await s.call('POST', '/__test/reset');
  const t = (await s.login()).tokens.accessToken;
  const [a] = await waiting(t);
  const r = await s.call('POST', '/v1/dispatch/h3-ranking', { token: t, body: { restaurantId: a.restaurantId, orderIds: [a.id] } });
  assert.equal(r.status, 200);
  const reply = r.json.data;
  assert.equal(reply.restaurantId, a.restaurantId);
  assert.ok(reply.couriers.length > 0);
  assert.deepEqual(reply.couriers.map((c) => c.rank), reply.couriers.map((_, i) => i + 1));
  for (const c of reply.couriers) assert.equal(typeof c.line, 'string');
  assert.ok(reply.rejected.every((x) => typeof x.reason === 'string' && x.reason.length > 0));
  assert.ok(reply.rejected.some((x) => x.courierId === 'cur_005'));
  const missing = await s.call('POST', '/v1/dispatch/h3-ranking', { token: t, body: { restaurantId: 'nope' } });
  assert.equal(missing.status, 404);
});
