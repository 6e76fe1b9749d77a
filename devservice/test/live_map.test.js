import test from 'node:test';
import assert from 'node:assert/strict';
import { startService } from './helpers.js';

test('route projection, road estimates and their refusals', async () => {
  const s = await startService();
  try {
    const token = (await s.login()).tokens.accessToken;
    const state = s.service.state;
    const busy = state.orders.find((o) => o.activeCourierId && o.centerId === 'cnt_kadikoy' &&
      ['ASSIGNED', 'EN_ROUTE_TO_PICKUP', 'AT_PICKUP', 'PICKED_UP', 'EN_ROUTE_TO_DROPOFF'].includes(o.status));
    assert.ok(busy, 'the demo has a courier carrying an order');
    const courier = state.couriers.find((c) => c.id === busy.activeCourierId);
    const p = await s.call('GET', `/v1/couriers/${courier.id}/route-projection`, { token });
    assert.equal(p.status, 200);
    if (courier.currentLocation) {
      assert.equal(p.json.data.status, 'AVAILABLE');
      assert.equal(p.json.data.anchors[0].kind, 'CURRENT');
      assert.ok(p.json.data.anchors.slice(1).every((a) => a.orderId && a.point));
    }
    const idle = state.couriers.find((c) => c.centerId === 'cnt_kadikoy' && !state.orders.some((o) => o.activeCourierId === c.id));
    const none = await s.call('GET', `/v1/couriers/${idle.id}/route-projection`, { token });
    assert.equal(none.json.data.status, 'UNAVAILABLE');
    const other = state.couriers.find((c) => c.centerId !== 'cnt_kadikoy');
    assert.equal((await s.call('GET', `/v1/couriers/${other.id}/route-projection`, { token })).status, 403);

    const a = { latitude: 40.9845, longitude: 29.045 };
    const b = { latitude: 40.963, longitude: 29.08 };
    const e = await s.call('POST', '/v1/routes/estimate', { token, body: { points: [a, b] } });
    assert.equal(e.json.data.status, 'AVAILABLE');
    assert.ok(e.json.data.geometry.length > 2, 'the line follows the street');
    assert.ok(e.json.data.distanceMeters > 3000);
    assert.equal((await s.call('POST', '/v1/routes/estimate', { token, body: { points: [a] } })).status, 400);
    const many = Array.from({ length: 31 }, () => a);
    assert.equal((await s.call('POST', '/v1/routes/estimate', { token, body: { points: many } })).status, 400);
    await s.call('POST', '/__test/live-map', { body: { estimate: 'TEXT' } });
    const text = await s.call('POST', '/v1/routes/estimate', { token, body: { points: [a, b] } });
    assert.equal(typeof text.json.data.distanceMeters, 'string');
    await s.call('POST', '/__test/live-map', { body: { estimate: 'UNAVAILABLE' } });
    const off = await s.call('POST', '/v1/routes/estimate', { token, body: { points: [a, b] } });
    assert.equal(off.json.data.status, 'UNAVAILABLE');
    assert.ok(off.json.data.message);
  } finally {
    await s.stop();
  }
});

test('map appearance settings are checked, versioned and stored', async () => {
  const s = await startService();
  try {
    const token = (await s.login()).tokens.accessToken;
    const centers = await s.call('GET', '/v1/centers', { token });
    const center = centers.json.data.find((c) => c.id === 'cnt_kadikoy');
    const body = {
      assignableCourierOpacity: 0.5, fullCourierOpacity: 1,
      assignableCourierIconColorRgb: { red: 1, green: 2, blue: 3 }, fullCourierIconColorRgb: { red: 255, green: 106, blue: 44 },
    };
    const bad = await s.call('PATCH', '/v1/centers/cnt_kadikoy/map-appearance-settings', { token, body: { ...body, fullCourierOpacity: 2 } });
    assert.equal(bad.status, 400);
    assert.match(bad.json.message, /geçersiz/);
    const ok = await s.call('PATCH', '/v1/centers/cnt_kadikoy/map-appearance-settings', { token, body: { ...body, expectedUpdatedAt: center.updatedAt } });
    assert.equal(ok.status, 200);
    assert.notEqual(ok.json.data.updatedAt, center.updatedAt);
    assert.equal(ok.json.data.assignableCourierOpacity, 0.5);
    const stale = await s.call('PATCH', '/v1/centers/cnt_kadikoy/map-appearance-settings', { token, body: { ...body, expectedUpdatedAt: center.updatedAt } });
    assert.equal(stale.status, 409);
    const again = await s.call('GET', '/v1/centers', { token });
    assert.deepEqual(again.json.data.find((c) => c.id === 'cnt_kadikoy').mapAppearanceSettings.assignableCourierIconColorRgb, { red: 1, green: 2, blue: 3 });
  } finally {
    await s.stop();
  }
});
