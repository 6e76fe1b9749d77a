import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startService } from './helpers.js';

let s;
before(async () => { s = await startService(); });
after(async () => { await s.stop(); });

const token = async (email, password) => (await s.login(email, password)).tokens.accessToken;

test('restaurant balances are for the finance right only and follow the money entries', async () => {
  const ops = await token('operasyon@velmora.test', 'Operasyon.2026');
  assert.equal((await s.call('GET', '/v1/restaurant-balances', { token: ops })).status, 403);
  const fin = await token('finans@velmora.test', 'Finans.2026');
  const before = (await s.call('GET', '/v1/restaurant-balances', { token: fin })).json.data;
  const row = before.find((r) => r.restaurantId === 'rst_001');
  assert.equal(typeof row.balanceKurus, 'number');
  assert.ok('overdue' in row && 'paymentDueAt' in row);
  if (row.balanceKurus !== 0) assert.match(row.paymentDueAt, /^\d{4}-\d{2}-\d{2}T/);
  await s.call('POST', '/v1/restaurant-balances/rst_001/entries', { token: fin, body: { type: 'CENTER_SENT_PAYMENT', amountKurus: 5000, note: 'Gün sonu' } });
  const after = (await s.call('GET', '/v1/restaurant-balances', { token: fin })).json.data.find((r) => r.restaurantId === 'rst_001');
  assert.equal(after.balanceKurus, row.balanceKurus - 5000);
});

test('a balance row agrees with the account of the restaurant statement', async () => {
  const fin = await token('finans@velmora.test', 'Finans.2026');
  const rows = (await s.call('GET', '/v1/restaurant-balances', { token: fin })).json.data;
  for (const id of ['rst_001', 'rst_003']) {
    const row = rows.find((r) => r.restaurantId === id);
    const { account } = (await s.call('GET', `/v1/statements/restaurants/${id}?period=TODAY&payment=ALL`, { token: fin })).json.data;
    assert.equal(row.balanceKurus, account.balanceKurus, id);
    assert.equal(row.overdue, account.overdue, id);
    assert.equal(row.paymentDueAt?.slice(0, 10), account.paymentDueAt?.slice(0, 10), id);
  }
  assert.ok(rows.some((r) => r.overdue) && rows.some((r) => !r.overdue && r.paymentDueAt), 'some accounts are overdue, others only due');
});

test('the agreement takes a fee with the shown stamp and refuses a stale one', async () => {
  const owner = await token('sahip@velmora.test', 'Kadikoy.2026');
  const detail = (await s.call('GET', '/v1/center/accounts/restaurants/rst_001', { token: owner })).json.data;
  assert.equal(detail.restaurant.id, 'rst_001');
  assert.ok(detail.user.email);
  const stamp = detail.restaurant.updatedAt;
  const saved = await s.call('PATCH', '/v1/restaurants/rst_001/agreement', { token: owner, body: { deliveryFeeKurus: 9500, deliveryFeeDistanceBands: null, reason: 'x', expectedUpdatedAt: stamp } });
  assert.equal(saved.status, 200);
  assert.equal(saved.json.data.deliveryFeeKurus, 9500);
  assert.notEqual(saved.json.data.updatedAt, stamp);
  const stale = await s.call('PATCH', '/v1/restaurants/rst_001/agreement', { token: owner, body: { deliveryFeeKurus: 1, expectedUpdatedAt: stamp } });
  assert.equal(stale.status, 409);
  assert.match(stale.json.message, /değişti/);
});

test('the operations report has both forms, a range label and the centre name', async () => {
  const owner = await token('sahip@velmora.test', 'Kadikoy.2026');
  const today = (await s.call('GET', '/v1/reports/operations?period=LAST_7_DAYS', { token: owner })).json.data;
  assert.equal(typeof today.delivered.deliveredPackageCount, 'number');
  assert.equal(today.range.label, 'Son 7 gün');
  assert.ok(today.generatedAt && today.centerName);
  await s.call('POST', '/__test/report-form', { body: { status: true } });
  const old = (await s.call('GET', '/v1/reports/operations?period=TODAY', { token: owner })).json.data;
  assert.equal(old.delivered, undefined);
  assert.equal(typeof old.status.completedPackageCount, 'number');
  await s.call('POST', '/__test/report-form', { body: { status: false } });
  const long = await s.call('GET', '/v1/reports/operations?period=CUSTOM&from=2025-01-01&to=2025-04-03', { token: owner });
  assert.equal(long.status, 400);
});

test('package credits: one centre carries its view, the other reads it; history has malformed entries', async () => {
  const owner = await token('sahip@velmora.test', 'Kadikoy.2026');
  const centres = (await s.call('GET', '/v1/centers', { token: owner })).json.data;
  assert.equal(centres[0].packageCreditView.balance, 1840);
  const other = await token('besiktas@velmora.test', 'Besiktas.2026');
  const bjk = (await s.call('GET', '/v1/centers', { token: other })).json.data[0];
  assert.equal(bjk.packageCreditView, undefined);
  const view = (await s.call('GET', '/v1/centers/cnt_besiktas/package-credits', { token: other })).json.data;
  assert.equal(view.balance, 64);
  const history = (await s.call('GET', '/v1/centers/cnt_besiktas/package-credits/history', { token: other })).json.data;
  assert.ok(history.entries.some((e) => e.kind === 'GIFT'));
  assert.ok(history.entries.some((e) => e.kind === 'LAUNCH'));
});

test('the seeded records carry what the screens read: address parts, speed factors and due days', async () => {
  const fin = await token('finans@velmora.test', 'Finans.2026');
  const restaurants = (await s.call('GET', '/v1/restaurants', { token: fin })).json.data;
  for (const r of restaurants) {
    const parts = r.pickupAddress?.components;
    assert.ok(parts, r.id);
    for (const key of ['province', 'district', 'neighborhood', 'street', 'buildingNumber']) assert.ok(parts[key], `${r.id} ${key}`);
    assert.ok(r.pickupAddress.fullText.includes(parts.street) && r.pickupAddress.fullText.includes(parts.district), r.id);
  }
  const couriers = (await s.call('GET', '/v1/couriers', { token: fin })).json.data;
  const factors = [];
  for (const c of couriers.slice(0, 4)) {
    const settings = (await s.call('GET', `/v1/couriers/${c.id}/dispatch-settings`, { token: fin })).json.data;
    assert.equal(typeof settings.speedFactor, 'number', c.id);
    assert.ok(settings.speedFactor > 0, c.id);
    factors.push(settings.speedFactor);
  }
  assert.ok(new Set(factors).size > 1, 'the couriers do not all share one factor');
  // Every open balance has its due day, whichever side owes; the single balance agrees with the list.
  const rows = (await s.call('GET', '/v1/restaurant-balances', { token: fin })).json.data;
  for (const row of rows.filter((r) => r.balanceKurus !== 0).slice(0, 6)) {
    const one = (await s.call('GET', `/v1/restaurant-balances/${row.restaurantId}`, { token: fin })).json.data;
    assert.match(one.paymentDueAt ?? '', /^\d{4}-\d{2}-\d{2}T/, row.restaurantId);
    assert.equal(one.overdue, row.overdue, row.restaurantId);
    assert.equal(one.paymentDueAt.slice(0, 10), row.paymentDueAt.slice(0, 10), row.restaurantId);
  }
});
