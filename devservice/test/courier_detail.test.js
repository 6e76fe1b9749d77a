// The courier detail's reads and writes: dispatch settings with a stale stamp, the
// courier's operation zones, and the managed account.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startService } from './helpers.js';

test('dispatch settings: a write with the read stamp lands, the same stamp again is stale', async () => {
  const s = await startService();
  try {
    const { tokens } = await s.login();
    const token = tokens.accessToken;
    const couriers = (await s.call('GET', '/v1/couriers', { token })).json.data;
    const id = couriers[0].id;
    const read = (await s.call('GET', `/v1/couriers/${id}/dispatch-settings`, { token })).json.data;
    assert.ok(read.tariff && Number.isInteger(read.tariff.baseFeeKurus));
    const first = await s.call('PATCH', `/v1/couriers/${id}/dispatch-settings`, { token, body: { blockedRestaurantIds: ['x'], expectedUpdatedAt: read.updatedAt } });
    assert.equal(first.status, 200);
    assert.deepEqual(first.json.data.overrides.blockedRestaurantIds, ['x']);
    assert.notEqual(first.json.data.updatedAt, undefined);
    await new Promise((r) => setTimeout(r, 5));
    const stale = await s.call('PATCH', `/v1/couriers/${id}/dispatch-settings`, { token, body: { offShiftWorkEnabled: false, expectedUpdatedAt: read.updatedAt } });
    assert.equal(stale.status, 409);
  } finally {
    await s.stop();
  }
});

test('operation zones: PUT replaces the list and the next GET shows it; the account names its user', async () => {
  const s = await startService();
  try {
    const { tokens, user } = await s.login();
    const token = tokens.accessToken;
    const id = (await s.call('GET', '/v1/couriers', { token })).json.data[0].id;
    const before = (await s.call('GET', `/v1/couriers/${id}/operation-zones`, { token })).json.data;
    assert.equal(typeof before.mainServiceAreaEnabled, 'boolean');
    const center = (await s.call('GET', `/v1/centers/${user.centerId}/operation-zones`, { token })).json.data.zones;
    const sub = center.filter((z) => z.kind === 'SUBZONE' && z.status === 'ACTIVE');
    assert.ok(sub.length > 0);
    const put = await s.call('PUT', `/v1/couriers/${id}/operation-zones`, { token, body: { zoneIds: [sub[0].id], mainServiceAreaEnabled: false } });
    assert.equal(put.status, 200);
    const after = (await s.call('GET', `/v1/couriers/${id}/operation-zones`, { token })).json.data;
    assert.deepEqual(after.zones.map((z) => z.id), [sub[0].id]);
    assert.equal(after.mainServiceAreaEnabled, false);
    const bad = await s.call('PUT', `/v1/couriers/${id}/operation-zones`, { token, body: { zoneIds: ['nope'], mainServiceAreaEnabled: true } });
    assert.equal(bad.status, 400);
    const account = (await s.call('GET', `/v1/center/accounts/couriers/${id}`, { token })).json.data;
    assert.equal(account.courier.id, id);
    assert.ok('user' in account);
  } finally {
    await s.stop();
  }
});

test('order history: a "+" and a space in the search arrive as typed', async () => {
  const s = await startService();
  try {
    const { tokens } = await s.login();
    const token = tokens.accessToken;
    // The form encoding the program sends: "+" as %2B, a space as "+".
    const reply = await s.call('GET', '/v1/orders?scope=HISTORY&limit=5&offset=0&q=%2B90+532', { token });
    assert.equal(reply.status, 200);
    const log = (await s.call('GET', '/__test/requests?path=/v1/orders')).json;
    const entries = (log.data ?? log).filter((e) => e.path === '/v1/orders');
    assert.equal(entries.at(-1).query.q, '+90 532');
    const one = (await s.call('GET', '/v1/orders?scope=ALL&limit=1&offset=0', { token })).json.data;
    assert.equal(one.items.length, 1);
    assert.ok(one.total > 1);
  } finally {
    await s.stop();
  }
});

test('performance: one courier\'s figures over at most 400 days', async () => {
  const s = await startService();
  try {
    const { tokens } = await s.login();
    const token = tokens.accessToken;
    const id = (await s.call('GET', '/v1/couriers', { token })).json.data[0].id;
    const to = new Date(Date.now() + 60000).toISOString();
    const from = new Date(Date.now() - 30 * 86400000).toISOString();
    const ok = await s.call('GET', `/v1/couriers/${id}/performance?from=${encodeURIComponent(from)}&to=${encodeURIComponent(to)}`, { token });
    assert.equal(ok.status, 200);
    assert.equal(ok.json.data.courierId, id);
    assert.equal(typeof ok.json.data.deliveredCount, 'number');
    const long = new Date(Date.now() - 401 * 86400000).toISOString();
    const bad = await s.call('GET', `/v1/couriers/${id}/performance?from=${encodeURIComponent(long)}&to=${encodeURIComponent(to)}`, { token });
    assert.equal(bad.status, 400);
  } finally {
    await s.stop();
  }
});

test('automatic offering: the version grows and a stale one is refused; availability switches', async () => {
  const s = await startService();
  try {
    const { tokens } = await s.login();
    const token = tokens.accessToken;
    const courier = (await s.call('GET', '/v1/couriers', { token })).json.data[0];
    const version = courier.automaticOfferControl?.version ?? 0;
    const first = await s.call('PATCH', `/v1/couriers/${courier.id}/automatic-offer-control`, { token, body: { paused: true, expectedControlVersion: version, reason: { code: 'MANUAL_REBALANCE' } } });
    assert.equal(first.status, 200);
    assert.equal(first.json.data.version, version + 1);
    const stale = await s.call('PATCH', `/v1/couriers/${courier.id}/automatic-offer-control`, { token, body: { paused: false, expectedControlVersion: version } });
    assert.equal(stale.status, 409);
    const off = await s.call('PATCH', `/v1/couriers/${courier.id}/availability`, { token, body: { availability: 'OFFLINE' } });
    assert.equal(off.json.data.availability, 'OFFLINE');
  } finally {
    await s.stop();
  }
});
