// Every courier at once: the settings list and its own-value flags, the centre's courier
// settings (partial tariff merged, stale version refused, own capacities cleared), the
// centre capacity and the bulk switches, zones and restaurants answering the list.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startService } from './helpers.js';

async function session() {
  const s = await startService();
  const { tokens, user } = await s.login();
  const token = tokens.accessToken;
  const c = user.centerId;
  const call = (method, path, body) => s.call(method, `/v1${path}`, { token, body });
  return { s, c, call };
}

test('the couriers settings list holds couriers with their switches and own flags, zones and restaurants', async () => {
  const { s, c, call } = await session();
  try {
    const list = (await call('GET', `/centers/${c}/couriers/settings`)).json.data;
    assert.ok(list.couriers.length > 3);
    assert.ok(list.zones.length > 0 && list.zones.every((z) => typeof z.id === 'string' && typeof z.name === 'string'));
    assert.ok(list.restaurants.length > 0);
    const row = list.couriers.find((r) => r.courierId === 'cur_003');
    assert.equal(row.cashOrdersEnabled, false);
    for (const key of ['posOrdersEnabled', 'courierPoolEnabled', 'specialOrderPool', 'automaticDispatchEnabled', 'offShiftWorkEnabled', 'mainServiceAreaEnabled', 'ownMaxActivePackages', 'ownTariff', 'ownReturnPricing', 'simulated']) {
      assert.equal(typeof row[key], 'boolean', key);
    }
    assert.ok(Array.isArray(row.zoneIds) && Array.isArray(row.blockedRestaurantIds));
    assert.equal(row.tariff.distancePricing.thresholdMeters, 5000);
    assert.deepEqual(list.couriers.find((r) => r.courierId === 'cur_006').blockedRestaurantIds, ['rst_002']);
  } finally {
    await s.stop();
  }
});

test('centre courier settings: a partial tariff is merged, a stale version is refused, applyToAllCouriers drops own values', async () => {
  const { s, c, call } = await session();
  try {
    const own = await call('GET', '/couriers/cur_001/dispatch-settings');
    await call('PATCH', '/couriers/cur_001/dispatch-settings', { tariff: { baseFeeKurus: 5000, perKilometerKurus: 0, distancePricing: null, distanceBands: null }, maxActivePackages: 6, expectedUpdatedAt: own.json.data.updatedAt });
    let row = (await call('GET', `/centers/${c}/couriers/settings`)).json.data.couriers.find((r) => r.courierId === 'cur_001');
    assert.equal(row.ownTariff, true);
    assert.equal(row.ownMaxActivePackages, true);
    assert.equal(row.maxActivePackages, 6);

    const read = (await call('GET', `/centers/${c}/courier-dispatch-settings`)).json.data;
    const night = await call('PATCH', `/centers/${c}/courier-dispatch-settings`, { tariff: { nightExtraKurus: 1750 }, applyToAllCouriers: true, expectedUpdatedAt: read.updatedAt });
    assert.equal(night.status, 200);
    assert.equal(night.json.data.tariff.nightExtraKurus, 1750);
    assert.equal(night.json.data.tariff.minimumEarningKurus, read.tariff.minimumEarningKurus, 'the other members stay');
    assert.deepEqual(night.json.data.tariff.distancePricing, read.tariff.distancePricing);
    assert.notEqual(night.json.data.updatedAt, read.updatedAt);

    const stale = await call('PATCH', `/centers/${c}/courier-dispatch-settings`, { cashOrdersEnabled: false, applyToAllCouriers: true, expectedUpdatedAt: read.updatedAt });
    assert.equal(stale.status, 409);
    assert.equal(stale.json.error?.code ?? stale.json.code, 'COURIER_DISPATCH_SETTINGS_VERSION_CONFLICT');
    assert.equal((await call('GET', `/centers/${c}/courier-dispatch-settings`)).json.data.cashOrdersEnabled, true, 'nothing was written');

    row = (await call('GET', `/centers/${c}/couriers/settings`)).json.data.couriers.find((r) => r.courierId === 'cur_001');
    assert.equal(row.ownTariff, false, 'a tariff change for all couriers drops their own tariff');

    const cleared = await call('PATCH', `/centers/${c}/courier-dispatch-settings`, { maxActivePackages: null, applyToAllCouriers: true, expectedUpdatedAt: night.json.data.updatedAt });
    assert.equal(cleared.status, 200);
    row = (await call('GET', `/centers/${c}/couriers/settings`)).json.data.couriers.find((r) => r.courierId === 'cur_001');
    assert.equal(row.ownMaxActivePackages, false);

    const bad = await call('PATCH', `/centers/${c}/courier-dispatch-settings`, { tariff: { nightExtraKurus: -1 }, applyToAllCouriers: true, expectedUpdatedAt: cleared.json.data.updatedAt });
    assert.equal(bad.status, 400);
  } finally {
    await s.stop();
  }
});

test('centre capacity takes the centre stamp and shows in the list', async () => {
  const { s, c, call } = await session();
  try {
    const center = (await call('GET', '/centers')).json.data.find((x) => x.id === c);
    const ok = await call('PATCH', `/centers/${c}/courier-capacity`, { maxActivePackagesPerCourier: 4, expectedUpdatedAt: center.updatedAt });
    assert.equal(ok.status, 200);
    const stale = await call('PATCH', `/centers/${c}/courier-capacity`, { maxActivePackagesPerCourier: 5, expectedUpdatedAt: center.updatedAt });
    assert.equal(stale.status, 409);
    const list = (await call('GET', `/centers/${c}/couriers/settings`)).json.data;
    assert.ok(list.couriers.filter((r) => !r.ownMaxActivePackages).every((r) => r.maxActivePackages === 4));
  } finally {
    await s.stop();
  }
});

test('bulk settings: switches, a zone and a restaurant for every courier, each answering the list', async () => {
  const { s, c, call } = await session();
  try {
    const path = `/centers/${c}/couriers/bulk-settings`;
    for (const key of ['courierPoolEnabled', 'specialOrderPool', 'automaticDispatchEnabled', 'mainServiceAreaEnabled', 'offShiftWorkEnabled']) {
      for (const value of [false, true]) {
        const r = await call('POST', path, { [key]: value });
        assert.equal(r.status, 200, key);
        assert.ok(r.json.data.couriers.every((row) => row[key] === value), `${key} ${value}`);
      }
    }
    const list = (await call('GET', `/centers/${c}/couriers/settings`)).json.data;
    const zone = list.zones[0].id;
    let r = await call('POST', path, { zone: { zoneId: zone, enabled: true } });
    assert.ok(r.json.data.couriers.every((row) => row.zoneIds.includes(zone)));
    r = await call('POST', path, { zone: { zoneId: zone, enabled: false } });
    assert.ok(r.json.data.couriers.every((row) => !row.zoneIds.includes(zone)));
    r = await call('POST', path, { restaurant: { restaurantId: 'rst_001', enabled: false } });
    assert.ok(r.json.data.couriers.every((row) => row.blockedRestaurantIds.includes('rst_001')));
    r = await call('POST', path, { restaurant: { restaurantId: 'rst_002', enabled: true } });
    assert.ok(r.json.data.couriers.every((row) => !row.blockedRestaurantIds.includes('rst_002')));
    const pool = (await call('GET', `/centers/${c}/special-order-pool`)).json.data;
    assert.equal(pool.courierIds.length, list.couriers.length);
    for (const body of [{}, { courierPoolEnabled: 'yes' }, { zone: { zoneId: 'nope', enabled: true } }, { courierPoolEnabled: true, offShiftWorkEnabled: true }]) {
      const refused = await call('POST', path, body);
      assert.ok(refused.status === 400 || refused.status === 404, JSON.stringify(body));
    }
  } finally {
    await s.stop();
  }
});
