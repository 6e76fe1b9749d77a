import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startService } from './helpers.js';

let s;
before(async () => { s = await startService(); });
after(async () => { await s.stop(); });

const finance = async () => (await s.login('finans@velmora.test', 'Finans.2026')).tokens.accessToken;
const owner = async () => (await s.login('sahip@velmora.test', 'Kadikoy.2026')).tokens.accessToken;
const get = async (t, path) => s.call('GET', path, { token: t });

test('restaurant statements add up, and a received payment raises the balance and shows as a movement', async () => {
  const t = await finance();
  const list = await get(t, '/v1/statements/restaurants?period=THIS_MONTH&payment=ALL&detail=1');
  assert.equal(list.status, 200);
  assert.ok(list.json.data.rows.length >= 15);
  assert.ok(list.json.data.accountTotals.receivableCount + list.json.data.accountTotals.payableCount > 0);
  assert.ok(!list.json.data.rows.some((r) => r.restaurantId === 'rst_021'), 'a pending restaurant has no account yet');

  const before = (await get(t, '/v1/statements/restaurants/rst_001?period=THIS_MONTH&payment=ALL')).json.data;
  const k = before.totals;
  assert.equal(k.closingBalanceKurus, k.openingBalanceKurus + k.cashCollectedKurus + k.posCollectedKurus - k.cashFromCourierKurus
    - k.serviceFeeKurus - k.returnFeeKurus + k.receivedKurus - k.sentKurus);
  assert.ok(before.orders.length > 20);

  const posted = await s.call('POST', '/v1/restaurant-balances/rst_001/entries', { token: t, body: { type: 'CENTER_RECEIVED_PAYMENT', amountKurus: 30000, note: 'Havale' } });
  assert.equal(posted.status, 201);
  const after = (await get(t, '/v1/statements/restaurants/rst_001?period=THIS_MONTH&payment=ALL')).json.data;
  assert.equal(after.account.balanceKurus, before.account.balanceKurus + 30000);
  assert.equal(after.totals.receivedKurus, before.totals.receivedKurus + 30000);
  assert.equal(after.movements[0].label, 'Para Alındı');
  assert.equal(after.movements[0].balanceAfterKurus, after.account.balanceKurus);

  const fees = (await get(t, '/v1/statements/restaurants/rst_001/service-fees?period=LAST_MONTH&payment=ALL')).json.data;
  assert.ok(fees.orders.length >= 100, 'a month holds hundreds of deliveries');
  assert.equal(fees.totals.deliveryCount, fees.orders.length);
  assert.ok(fees.tariff.distanceBands.length > 0);
});

test('courier statements keep cash and pay apart: a hand-over lowers the cash, a payout the pay', async () => {
  const t = await finance();
  const read = async () => (await get(t, '/v1/statements/couriers/cur_002?period=THIS_MONTH&payment=ALL&detail=1')).json.data.detail;
  const first = await read();
  assert.equal(first.cash.closingKurus, first.cash.openingKurus + first.cash.collectedKurus - first.cash.toRestaurantKurus - first.cash.handedOverKurus);
  assert.equal(first.pay.closingKurus, first.pay.openingKurus + first.pay.earningKurus + first.pay.extraPayKurus - first.pay.paidKurus);
  await s.call('POST', '/v1/couriers/cur_002/balance-entries', { token: t, body: { type: 'COURIER_CASH_HANDOVER', amountKurus: 1000, note: 'Akşam teslimi' } });
  await s.call('POST', '/v1/couriers/cur_002/balance-entries', { token: t, body: { type: 'COURIER_PAYOUT', amountKurus: 700, note: 'Haftalık' } });
  const second = await read();
  assert.equal(second.account.cashKurus, first.account.cashKurus - 1000);
  assert.equal(second.account.payKurus, first.account.payKurus - 700);
  const list = await get(t, '/v1/statements/couriers?period=TODAY&payment=ALL&detail=1');
  assert.ok(list.json.data.rows.every((r) => r.detail && r.detail.account));
});

test('statements need the finance right', async () => {
  const t = (await s.login('operasyon@velmora.test', 'Operasyon.2026')).tokens.accessToken;
  for (const path of ['/v1/statements/restaurants?period=TODAY', '/v1/statements/couriers/cur_001?period=TODAY', '/v1/statements/restaurants/rst_001/service-fees?period=TODAY']) {
    assert.equal((await get(t, path)).status, 403, path);
  }
});

test('restaurant sections refuse a stale version and answer the new record, which the list then returns', async () => {
  const t = await owner();
  const rest = (await get(t, '/v1/restaurants')).json.data.find((r) => r.id === 'rst_003');
  const ok = await s.call('PATCH', '/v1/restaurants/rst_003/h3-dispatch-settings', { token: t, body: { groupMaxExtraSeconds: 300, expectedUpdatedAt: rest.updatedAt } });
  assert.equal(ok.status, 200);
  assert.notEqual(ok.json.data.updatedAt, rest.updatedAt);
  assert.equal(ok.json.data.h3GroupMaxExtraSeconds, 300);
  const stale = await s.call('PATCH', '/v1/restaurants/rst_003/profile', { token: t, body: { name: 'Yeni Ad', expectedUpdatedAt: rest.updatedAt } });
  assert.equal(stale.status, 409);
  assert.match(stale.json.message, /değişti/);
  const listed = (await get(t, '/v1/restaurants')).json.data.find((r) => r.id === 'rst_003');
  assert.equal(listed.updatedAt, ok.json.data.updatedAt);
  const reset = await s.call('PATCH', '/v1/restaurants/rst_003/h3-dispatch-settings', { token: t, body: { groupMaxExtraSeconds: null, expectedUpdatedAt: listed.updatedAt } });
  assert.equal(reset.json.data.h3GroupMaxExtraSeconds, undefined);
});

test('connections come as a list or under items; lifecycle actions need the staff right', async () => {
  const t = await owner();
  assert.ok(Array.isArray((await get(t, '/v1/integrations/restaurants/rst_001/connections')).json.data));
  assert.ok(Array.isArray((await get(t, '/v1/integrations/restaurants/rst_002/connections')).json.data.items));
  const f = await finance();
  assert.equal((await s.call('POST', '/v1/center/accounts/restaurants/rst_005/suspend', { token: f, body: { reason: 'x' } })).status, 403);
  const suspended = await s.call('POST', '/v1/center/accounts/restaurants/rst_005/suspend', { token: t, body: { reason: 'Takip merkezi restoranı pasife aldı.' } });
  assert.equal(suspended.json.data.status, 'SUSPENDED');
  const active = await s.call('POST', '/v1/center/accounts/restaurants/rst_005/activate', { token: t, body: { reason: 'x' } });
  assert.equal(active.json.data.status, 'ACTIVE');
});
