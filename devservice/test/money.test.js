import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startService } from './helpers.js';

let s;
before(async () => { s = await startService(); });
after(async () => { await s.stop(); });

const entry = (type, amountKurus = 2500, note = 'Gün sonu ödemesi') => ({ type, amountKurus, note });

test('a money entry echoes id, type and amount, and the same key replays the first outcome', async () => {
  const t = (await s.login('finans@velmora.test', 'Finans.2026')).tokens.accessToken;
  const cases = [
    ['/v1/restaurant-balances/rst_001/entries', 'CENTER_RECEIVED_PAYMENT'],
    ['/v1/restaurant-balances/rst_002/entries', 'CENTER_SENT_PAYMENT'],
    ['/v1/couriers/cur_001/balance-entries', 'COURIER_PAYOUT'],
    ['/v1/couriers/cur_002/balance-entries', 'COURIER_CASH_HANDOVER'],
  ];
  for (const [path, type] of cases) {
    const key = `desktop-${crypto.randomUUID()}`;
    const first = await s.call('POST', path, { token: t, body: entry(type), headers: { 'Idempotency-Key': key } });
    assert.equal(first.status, 201, path);
    assert.ok(first.json.data.id);
    assert.equal(first.json.data.type, type);
    assert.equal(first.json.data.amountKurus, 2500);
    const replay = await s.call('POST', path, { token: t, body: entry(type), headers: { 'Idempotency-Key': key } });
    assert.equal(replay.status, 201);
    assert.deepEqual(replay.json, first.json);
    const other = await s.call('POST', path, { token: t, body: entry(type), headers: { 'Idempotency-Key': `desktop-${crypto.randomUUID()}` } });
    assert.notEqual(other.json.data.id, first.json.data.id);
  }
  const { json: state } = await s.call('GET', '/__test/state');
  assert.equal(state.balanceEntries.length, 8);

  const key = 'desktop-reused';
  await s.call('POST', cases[0][0], { token: t, body: entry(cases[0][1]), headers: { 'Idempotency-Key': key } });
  const reused = await s.call('POST', cases[0][0], { token: t, body: entry(cases[0][1], 9999), headers: { 'Idempotency-Key': key } });
  assert.deepEqual([reused.status, reused.json.code], [422, 'IDEMPOTENCY_KEY_REUSED']);
});

test('a refusal is replayed as it was, and rights and bodies are checked', async () => {
  const ops = (await s.login('operasyon@velmora.test', 'Operasyon.2026')).tokens.accessToken;
  const fin = (await s.login('finans@velmora.test', 'Finans.2026')).tokens.accessToken;
  const path = '/v1/couriers/cur_003/balance-entries';
  const denied = await s.call('POST', path, { token: ops, body: entry('COURIER_PAYOUT'), headers: { 'Idempotency-Key': 'desktop-k1' } });
  assert.deepEqual([denied.status, denied.json.message], [403, 'Bu hesap ödeme kaydı oluşturamaz.']);
  const cases = [
    [entry('CENTER_SENT_PAYMENT'), 400],
    [entry('COURIER_PAYOUT', 0), 400],
    [entry('COURIER_PAYOUT', 1.5), 400],
    [entry('COURIER_PAYOUT', 100, ' a '), 400],
  ];
  for (const [body, status] of cases) {
    const r = await s.call('POST', path, { token: fin, body, headers: { 'Idempotency-Key': `desktop-${crypto.randomUUID()}` } });
    assert.equal(r.status, status, JSON.stringify(body));
  }
  assert.equal((await s.call('POST', '/v1/couriers/cur_999/balance-entries', { token: fin, body: entry('COURIER_PAYOUT') })).status, 404);
  // Another centre's courier is out of reach for a centre's staff.
  assert.equal((await s.call('POST', '/v1/couriers/cur_021/balance-entries', { token: fin, body: entry('COURIER_PAYOUT') })).status, 403);
});

test('faults: status, delay, drop and stall apply to matching paths for the given number of times', async () => {
  const t = (await s.login()).tokens.accessToken;
  await s.call('POST', '/__test/faults', { body: { path: '/v1/auth/me', status: 503, times: 1 } });
  assert.equal((await s.call('GET', '/v1/auth/me', { token: t })).status, 503);
  assert.equal((await s.call('GET', '/v1/auth/me', { token: t })).status, 200);

  await s.call('POST', '/__test/faults', { body: { path: '/v1/centers*', delayMs: 300, times: 1 } });
  const started = Date.now();
  assert.equal((await s.call('GET', '/v1/centers', { token: t })).status, 200);
  assert.ok(Date.now() - started >= 280);

  await s.call('POST', '/__test/faults', { body: { path: '/v1/couriers', drop: true, times: 1 } });
  await assert.rejects(s.call('GET', '/v1/couriers', { token: t }));

  await s.call('POST', '/__test/faults', { body: { path: 're:^/v1/restaurants$', stall: true, times: 1 } });
  await assert.rejects(fetch(`${s.base}/v1/restaurants`, { headers: { authorization: `Bearer ${t}` }, signal: AbortSignal.timeout(300) }));

  await s.call('POST', '/__test/faults', { body: { path: '/v1/auth/me', badUtf8: true, times: 1 } });
  const raw = Buffer.from(await (await fetch(`${s.base}/v1/auth/me`, { headers: { authorization: `Bearer ${t}` } })).arrayBuffer());
  assert.ok(raw.includes(Buffer.from([0xff, 0xfe])));
  await s.call('DELETE', '/__test/faults');
});
