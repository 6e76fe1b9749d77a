import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startService } from './helpers.js';

let s;
before(async () => { s = await startService(); });
after(async () => { await s.stop(); });

const center = async (t, id = 'cnt_kadikoy') => (await s.call('GET', `/v1/centers/${id}`, { token: t })).json.data;

test('the H3 settings merge, lift the pause when switched on and refuse a stale version', async () => {
  await s.call('POST', '/__test/reset');
  const admin = (await s.login('besiktas@velmora.test', 'Besiktas.2026').catch(() => null));
  const t = admin ? admin.tokens.accessToken : (await s.login()).tokens.accessToken;
  const id = admin ? 'cnt_besiktas' : 'cnt_kadikoy';
  const before = await center(t, id);
  assert.ok(Array.isArray(before.h3DispatchSettings.activeWindows));
  const off = await s.call('PATCH', `/v1/centers/${id}/h3-dispatch-settings`, { token: t, body: { enabled: false, expectedUpdatedAt: before.updatedAt } });
  assert.equal(off.status, 200);
  assert.equal(off.json.data.enabled, false);
  assert.equal(off.json.data.corridorSeconds, before.h3DispatchSettings.corridorSeconds);
  const stale = await s.call('PATCH', `/v1/centers/${id}/h3-dispatch-settings`, { token: t, body: { corridorSeconds: 480, expectedUpdatedAt: before.updatedAt } });
  assert.equal(stale.status, 409);
  const mid = await center(t, id);
  mid.automaticOfferControl = { paused: true };
  s.service.state.centers.find((c) => c.id === id).automaticOfferControl = { paused: true, pausedUntil: new Date(Date.now() + 60000).toISOString() };
  const on = await s.call('PATCH', `/v1/centers/${id}/h3-dispatch-settings`, { token: t, body: { enabled: true, courierPoolAutoPublishDelayMinutes: -15, expectedUpdatedAt: mid.updatedAt } });
  assert.equal(on.status, 200);
  assert.equal(on.json.data.courierPoolAutoPublishDelayMinutes, -15);
  assert.equal(on.json.data.courierPoolAutoPublishEnabled, true);
  const after = await center(t, id);
  assert.equal(after.automaticOfferControl.paused, false);
  assert.equal(after.updatedAt, on.json.data.updatedAt);
  const bad = await s.call('PATCH', `/v1/centers/${id}/h3-dispatch-settings`, { token: t, body: { activeWindows: [{ start: '25:00', end: '06:00' }] } });
  assert.equal(bad.status, 400);
  const mode = await s.call('PATCH', `/v1/centers/${id}/courier-pool-mode`, { token: t, body: { enabled: true } });
  assert.equal(mode.json.data.courierPoolModeEnabled, true);
});

test('learned values are approved by key with the version they were read at', async () => {
  await s.call('POST', '/__test/reset');
  const t = (await s.login()).tokens.accessToken;
  const doc = (await s.call('GET', '/v1/centers/cnt_kadikoy/h3-learned-values', { token: t })).json.data;
  assert.equal(typeof doc.proposal.values.speedFactor, 'number');
  const ok = await s.call('POST', '/v1/centers/cnt_kadikoy/h3-learned-values/approve', { token: t, body: { keys: ['speedFactor'], expectedUpdatedAt: doc.updatedAt } });
  assert.equal(ok.status, 200);
  assert.equal(ok.json.data.approved.speedFactor, doc.proposal.values.speedFactor);
  assert.equal(ok.json.data.proposal.values.speedFactor, undefined);
  const stale = await s.call('POST', '/v1/centers/cnt_kadikoy/h3-learned-values/approve', { token: t, body: { keys: ['pickupServiceSeconds'], expectedUpdatedAt: doc.updatedAt } });
  assert.equal(stale.status, 409);
});

test('the special pool has no version before its first write, and a stale write is refused', async () => {
  await s.call('POST', '/__test/reset');
  const t = (await s.login()).tokens.accessToken;
  const first = (await s.call('GET', '/v1/centers/cnt_kadikoy/special-order-pool', { token: t })).json.data;
  assert.deepEqual(first, { courierIds: [] });
  const put = await s.call('PUT', '/v1/centers/cnt_kadikoy/special-order-pool', { token: t, body: { courierIds: ['cur_001', 'cur_002'] } });
  assert.equal(put.status, 200);
  const again = await s.call('PUT', '/v1/centers/cnt_kadikoy/special-order-pool', { token: t, body: { courierIds: ['cur_001'] } });
  assert.equal(again.status, 409);
  const read = (await s.call('GET', '/v1/centers/cnt_kadikoy/special-order-pool', { token: t })).json.data;
  assert.deepEqual(read.courierIds, ['cur_001', 'cur_002']);
  assert.ok(read.updatedAt);
});

test('drop-off address changes page newest first through a cursor; past orders reach back weeks', async () => {
  await s.call('POST', '/__test/reset');
  const t = (await s.login()).tokens.accessToken;
  const first = (await s.call('GET', '/v1/centers/cnt_kadikoy/dropoff-address-changes?limit=50', { token: t })).json.data;
  assert.equal(first.items.length, 50);
  assert.ok(first.items[0].changedAt >= first.items[1].changedAt);
  assert.ok(first.items[0].changedBy.role);
  assert.ok(first.items[0].previous.fullText);
  const next = (await s.call('GET', `/v1/centers/cnt_kadikoy/dropoff-address-changes?limit=50&before=${encodeURIComponent(first.nextCursor)}`, { token: t })).json.data;
  assert.ok(next.items.length > 0);
  assert.equal(next.nextCursor, null);
  assert.ok(!next.items.some((e) => first.items.some((f) => f.id === e.id)));
  const history = (await s.call('GET', '/v1/orders?centerId=cnt_kadikoy&scope=HISTORY&limit=50&offset=0&status=DELIVERED', { token: t })).json.data;
  assert.ok(history.total > 200);
  const none = (await s.call('GET', '/v1/orders?centerId=cnt_kadikoy&scope=ALL&limit=50&offset=0&collectionMethod=NONE', { token: t })).json.data;
  assert.ok(none.total > 0);
  const oldest = (await s.call('GET', `/v1/orders?centerId=cnt_kadikoy&scope=ALL&limit=1&offset=${history.total}`, { token: t })).json.data;
  assert.ok(oldest.items.length === 0 || Date.parse(oldest.items[0].createdAt) < Date.now() - 14 * 86400000);
  const code = history.items[3].displayCode;
  const q = (await s.call('GET', `/v1/orders?centerId=cnt_kadikoy&scope=ALL&limit=50&offset=0&q=${encodeURIComponent(code)}`, { token: t })).json.data;
  assert.ok(q.items.some((o) => o.displayCode === code));
});
