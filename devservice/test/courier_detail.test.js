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
