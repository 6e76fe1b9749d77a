import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startService, readEvents } from './helpers.js';
import { moneyDay, periodRange } from '../src/routes/statements.js';

let s;
before(async () => { s = await startService(); });
after(async () => { await s.stop(); });

test('money days start at 04:00 Istanbul and periods name their days', () => {
  assert.equal(moneyDay(Date.parse('2024-03-05T00:59:00Z')), '2024-03-04');
  assert.equal(moneyDay(Date.parse('2024-03-05T01:00:00Z')), '2024-03-05');
  const now = Date.parse('2024-03-13T12:00:00Z');
  assert.deepEqual(periodRange('THIS_MONTH', undefined, undefined, now), { period: 'THIS_MONTH', fromDate: '2024-03-01', toDate: '2024-03-31' });
  assert.deepEqual(periodRange('LAST_MONTH', undefined, undefined, now), { period: 'LAST_MONTH', fromDate: '2024-02-01', toDate: '2024-02-29' });
  assert.deepEqual(periodRange('THIS_WEEK', undefined, undefined, now), { period: 'THIS_WEEK', fromDate: '2024-03-11', toDate: '2024-03-17' });
  assert.throws(() => periodRange('CUSTOM', '2024-01-01', '2025-01-01', now), /1 yıl/);
  assert.throws(() => periodRange('CUSTOM', '2024-02-30', '2024-03-01', now));
});

test('the centre statement and the sales report page over a month of orders; exports download without a token', async () => {
  const t = (await s.login('finans@velmora.test', 'Finans.2026')).tokens.accessToken;
  const center = await s.call('GET', '/v1/statements/center?period=THIS_MONTH', { token: t });
  assert.equal(center.status, 200);
  const c = center.json.data;
  assert.equal(c.range.period, 'THIS_MONTH');
  assert.ok(c.byDay.length >= 1);
  assert.equal(c.income.marginKurus, c.income.feeKurus - c.income.courierPayKurus);
  assert.equal(c.byDay.reduce((a, d) => a + d.deliveryCount, 0) <= c.income.deliveryCount, true);

  const first = await s.call('GET', '/v1/statements/sales?period=LAST_MONTH&limit=100&offset=0', { token: t });
  assert.equal(first.status, 200);
  const d = first.json.data;
  assert.equal(d.scope, 'CENTER');
  assert.ok(d.orders.total > 1000, `a month holds a few thousand orders, got ${d.orders.total}`);
  assert.equal(d.orders.items.length, 100);
  assert.ok(d.availableSources.includes('GETIR_YEMEK'));
  const second = await s.call('GET', '/v1/statements/sales?period=LAST_MONTH&limit=100&offset=100', { token: t });
  const ids = new Set(d.orders.items.map((o) => o.id));
  assert.ok(second.json.data.orders.items.every((o) => !ids.has(o.id)));

  const rid = d.byRestaurant[0].restaurantId;
  const one = await s.call('GET', `/v1/statements/sales?period=LAST_MONTH&restaurantId=${rid}&sources=GETIR_YEMEK,MANUAL&payments=CASH,POS&limit=100&offset=0`, { token: t });
  assert.equal(one.json.data.scope, 'RESTAURANT');
  assert.ok(one.json.data.orders.items.every((o) => o.restaurantId === rid && ['GETIR_YEMEK', 'MANUAL'].includes(o.source) && ['CASH', 'POS'].includes(o.paymentKind)));

  const tooLong = await s.call('GET', '/v1/statements/sales?period=CUSTOM&from=2024-01-01&to=2025-01-01', { token: t });
  assert.equal(tooLong.status, 400);

  const exp = await s.call('POST', '/v1/statements/exports', { token: t, body: { kind: 'SALES', period: 'LAST_MONTH' } });
  assert.equal(exp.status, 201);
  assert.match(exp.json.data.path, /^\/statements\/exports\//);
  const file = await fetch(`${s.base}/v1${exp.json.data.path}`);
  assert.equal(file.status, 200);
  assert.match(file.headers.get('content-type'), /text\/csv/);
  const missing = await fetch(`${s.base}/v1/statements/exports/nope/download`);
  assert.equal(missing.status, 404);

  const viewer = (await s.login('izleyici@velmora.test', 'Izleyici.2026')).tokens.accessToken;
  assert.equal((await s.call('GET', '/v1/statements/center?period=TODAY', { token: viewer })).status, 403);
});

test('the shift plan comes from the weekly template; a settings write checks and bumps the stamp and is announced', async () => {
  const t = (await s.login()).tokens.accessToken;
  const plan = await s.call('GET', '/v1/centers/cnt_kadikoy/shifts?from=2026-03-16&to=2026-03-22', { token: t });
  assert.equal(plan.status, 200);
  const p = plan.json.data;
  assert.equal(p.slots.filter((x) => x.date === '2026-03-16').length, p.settings.weeklyTemplate['1'].length);
  assert.equal(p.slots[0].startAt, '2026-03-16T07:00:00.000Z');
  assert.ok(p.settingsUpdatedAt);

  const stale = await s.call('PUT', '/v1/centers/cnt_kadikoy/shift-settings', { token: t, body: { settings: p.settings, expectedUpdatedAt: 'old' } });
  assert.deepEqual([stale.status, stale.json.code], [409, 'CENTER_VERSION_CONFLICT']);
  const bad = await s.call('PUT', '/v1/centers/cnt_kadikoy/shift-settings', { token: t, body: { settings: { ...p.settings, reminderMinutes: 999 }, expectedUpdatedAt: p.settingsUpdatedAt } });
  assert.equal(bad.status, 400);

  const events = readEvents(s.base, t, { until: (e) => e.some((x) => x.type === 'courier.shift.updated'), ms: 3000 });
  await new Promise((r) => setTimeout(r, 100));
  const settings = { ...p.settings, weeklyTemplate: { ...p.settings.weeklyTemplate, 1: [{ start: '08:00', end: '12:00', capacity: 3 }] } };
  const ok = await s.call('PUT', '/v1/centers/cnt_kadikoy/shift-settings', { token: t, body: { settings, expectedUpdatedAt: p.settingsUpdatedAt } });
  assert.equal(ok.status, 200);
  assert.ok(ok.json.data.settingsUpdatedAt > p.settingsUpdatedAt);
  assert.ok(ok.json.data.settings.weeklyTemplate['1'][0].id, 'a new block gets an id');
  const seen = await events;
  assert.ok(seen.events.some((x) => x.type === 'courier.shift.updated'));
  const again = await s.call('GET', '/v1/centers/cnt_kadikoy/shifts?from=2026-03-16&to=2026-03-16', { token: t });
  assert.equal(again.json.data.slots.length, 1);
  assert.equal(again.json.data.slots[0].capacity, 3);
});

// A negative restaurant balance is what the restaurant owes the centre: the centre
// statement's position reads the accounts as the accounts lists do, overdue figures included,
// and counts only couriers' figures above 0.
test('the centre statement\'s money position follows the accounts lists\' sign', async () => {
  const t = (await s.login('finans@velmora.test', 'Finans.2026')).tokens.accessToken;
  const patch = (collection, id, set) => s.call('POST', '/__test/patch', { body: { collection, id, set } });
  const rows = (await s.call('GET', '/v1/statements/restaurants?period=TODAY&centerId=cnt_kadikoy', { token: t })).json.data.rows;
  const [owes, owed, late] = rows.slice(0, 3).map((r) => r.restaurantId);
  for (const r of rows) await patch('restaurants', r.restaurantId, { balanceKurus: 0, paymentOverdue: false });
  await patch('restaurants', owes, { balanceKurus: -125000 });
  await patch('restaurants', owed, { balanceKurus: 40000 });
  await patch('restaurants', late, { balanceKurus: -7000, paymentOverdue: true });
  const courierRows = (await s.call('GET', '/v1/statements/couriers?period=TODAY&centerId=cnt_kadikoy', { token: t })).json.data.rows;
  for (const c of courierRows) await patch('couriers', c.courierId, { cashBalanceKurus: 0, earningsKurus: 0 });
  await patch('couriers', courierRows[0].courierId, { cashBalanceKurus: 30000, earningsKurus: -5000 });
  await patch('couriers', courierRows[1].courierId, { cashBalanceKurus: -2000, earningsKurus: 12000 });

  const position = (await s.call('GET', '/v1/statements/center?period=TODAY&centerId=cnt_kadikoy', { token: t })).json.data.position;
  assert.deepEqual(position.restaurants, {
    receivableCount: 2, receivableKurus: 132000, payableCount: 1, payableKurus: 40000,
    overdueCount: 1, overdueReceivableKurus: 7000, overduePayableKurus: 0,
  });
  assert.deepEqual(position.couriers, { cashCount: 1, cashKurus: 30000, payableCount: 1, payableKurus: 12000 });
  const lists = await Promise.all(['restaurants', 'couriers'].map((k) => s.call('GET', `/v1/statements/${k}?period=TODAY&centerId=cnt_kadikoy`, { token: t })));
  assert.deepEqual(position.restaurants, lists[0].json.data.accountTotals, 'the same figures as "Restoranlarla hesap"');
  assert.deepEqual(position.couriers, lists[1].json.data.accountTotals, 'the same figures as "Kuryelerle hesap"');
});
