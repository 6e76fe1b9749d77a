import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startService, readEvents } from './helpers.js';
import { problemOf, CONTRACTS } from '../src/routes/contracts.js';

let s;
let token;
before(async () => {
  s = await startService();
  token = (await s.login()).tokens.accessToken;
});
after(async () => { await s.stop(); });

const key = () => `desktop-${crypto.randomUUID()}`;
const send = (method, path, body, headers = {}) => s.call(method, `/v1${path}`, { token, body, headers: { 'Idempotency-Key': key(), ...headers } });
const activeOrder = async (status) => {
  const { json } = await s.call('GET', '/v1/orders?scope=ACTIVE&limit=200', { token });
  return json.data.items.find((o) => !status || o.status === status);
};

test('every schema operation of the asset answers (none is a 404)', async () => {
  const operations = [
    ['POST', '/orders/ord_x/cancel'], ['POST', '/orders/ord_x/financial-corrections'], ['POST', '/broadcast-notifications'],
    ['POST', '/center/accounts/staff'], ['POST', '/center/accounts/couriers'], ['POST', '/courier-support'],
    ['POST', '/center/accounts/restaurants'], ['POST', '/orders/ord_x/preparation-extension'],
    ['POST', '/center/accounts/couriers/cur_x/remove'], ['POST', '/orders/ord_x/preparation-time'],
    ['POST', '/orders/ord_x/unassign-courier'], ['PATCH', '/restaurants/agreements'], ['PATCH', '/center/accounts/couriers/cur_x'],
    ['PATCH', '/center/accounts/restaurants/rst_x'], ['PATCH', '/center/accounts/staff/usr_x'],
    ['PATCH', '/centers/cnt_kadikoy/courier-capacity'], ['PATCH', '/couriers/cur_x/dispatch-settings'], ['POST', '/orders/courier-pool'],
    ['PATCH', '/centers/cnt_kadikoy/zone-match-mode'], ['PATCH', '/orders/ord_x/automatic-offer-settings'], ['POST', '/orders/ord_x/return'],
  ];
  for (const [method, path] of operations) {
    const r = await send(method, path, {});
    assert.ok(!['NOT_FOUND', 'METHOD_NOT_ALLOWED'].includes(r.json.code), `${method} ${path}: ${JSON.stringify(r.json)}`);
    if (r.status === 400) {
      assert.equal(r.json.code, 'VALIDATION_FAILED');
    } else {
      // A body every member of which is optional reaches the record itself.
      assert.equal(r.status, 404, `${method} ${path}: ${JSON.stringify(r.json)}`);
    }
  }
});

test('bodies are checked against the schema, undeclared members refused, in Turkish', async () => {
  assert.equal(problemOf(CONTRACTS.CancelOrderInputSchema, { reason: 'ab', expectedVersion: 1 }), 'Gerekçe: En az 3 karakter gerekli.');
  assert.equal(problemOf(CONTRACTS.UpdateCourierCapacityInputSchema, { maxActivePackagesPerCourier: '5', expectedUpdatedAt: null }), 'Kurye başına paket: Geçerli bir sayı girin.');
  const order = await activeOrder();
  const r = await send('POST', `/orders/${order.id}/preparation-extension`, { additionalMinutes: 5, expectedVersion: order.version, extra: 1 });
  assert.equal(r.status, 400);
  assert.match(r.json.message, /extra/);
});

test('a change moves the next read, replays with its key, and a stale version is a 409', async () => {
  const order = await activeOrder('CREATED');
  const body = { additionalMinutes: 10, expectedVersion: order.version };
  const k = key();
  const first = await send('POST', `/orders/${order.id}/preparation-extension`, body, { 'Idempotency-Key': k });
  assert.equal(first.status, 200);
  assert.equal(first.json.data.version, order.version + 1);
  const replay = await send('POST', `/orders/${order.id}/preparation-extension`, body, { 'Idempotency-Key': k });
  assert.equal(replay.headers.get('idempotent-replayed'), 'true');
  assert.deepEqual(replay.json, first.json);
  const read = await s.call('GET', `/v1/orders/${order.id}`, { token });
  assert.equal(read.json.data.readyAt, first.json.data.readyAt);
  const stale = await send('POST', `/orders/${order.id}/preparation-extension`, body);
  assert.equal(stale.status, 409);
  assert.equal(stale.json.message, 'Sipariş bu arada değişti. Sayfayı yenileyip tekrar deneyin.');

  const center = (await s.call('GET', '/v1/centers/cnt_kadikoy', { token })).json.data;
  const cap = await send('PATCH', '/centers/cnt_kadikoy/courier-capacity', { maxActivePackagesPerCourier: 4, expectedUpdatedAt: center.updatedAt });
  assert.equal(cap.status, 200);
  assert.equal((await s.call('GET', '/v1/centers/cnt_kadikoy', { token })).json.data.maxActivePackagesPerCourier, 4);
  const again = await send('PATCH', '/centers/cnt_kadikoy/courier-capacity', { maxActivePackagesPerCourier: 5, expectedUpdatedAt: center.updatedAt });
  assert.equal(again.status, 409);
  assert.equal(again.json.message, 'Kayıt bu arada değişti. Sayfayı yenileyip tekrar deneyin.');
});

test('statement exports return a path under the API base that serves the file', async () => {
  const r = await send('POST', '/statements/exports', { period: 'CUSTOM', from: '2026-03-01', to: '2026-03-05', kind: 'COURIERS' });
  assert.equal(r.status, 201);
  assert.match(r.json.data.path, /^\/statements\/exports\/[0-9a-f]+\/download$/);
  const file = await fetch(`${s.base}/v1${r.json.data.path}`);
  assert.equal(file.status, 200);
  const tooLong = await send('POST', '/statements/exports', { period: 'CUSTOM', from: '2024-01-01', to: '2025-01-01' });
  assert.equal(tooLong.json.message, 'En fazla 1 yıl seçebilirsiniz.');
});

test('interventions: open list of the centre, pages with a cursor, live events as they close', async () => {
  const open = await s.call('GET', '/v1/dispatch-interventions?status=OPEN&limit=30&centerId=cnt_kadikoy', { token });
  assert.ok(open.json.data.items.length >= 2);
  assert.ok(open.json.data.items.every((i) => i.status === 'OPEN' && i.centerId === 'cnt_kadikoy'));
  assert.equal(open.json.data.nextCursor, undefined);
  const first = await s.call('GET', '/v1/dispatch-interventions?limit=2', { token });
  assert.equal(first.json.data.items.length, 2);
  assert.ok(first.json.data.nextCursor);
  const next = await s.call('GET', `/v1/dispatch-interventions?limit=2&before=${encodeURIComponent(first.json.data.nextCursor)}`, { token });
  const seen = new Set(first.json.data.items.map((i) => i.id));
  assert.ok(next.json.data.items.length >= 1);
  assert.ok(next.json.data.items.every((i) => !seen.has(i.id)));

  const { json } = await s.call('POST', '/__test/interventions/close', { body: { id: 'int_2' } });
  assert.equal(json.status, 'RESOLVED');
  const events = await readEvents(s.base, token, { lastEventId: 0, until: (e) => e.some((x) => x.type === 'dispatch.intervention.updated') });
  const closed = events.events.find((x) => x.type === 'dispatch.intervention.updated');
  assert.deepEqual(closed.payload, { interventionId: 'int_2', status: 'RESOLVED' });
});
