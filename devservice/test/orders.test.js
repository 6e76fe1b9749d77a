import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startService, readEvents } from './helpers.js';

let s;
before(async () => { s = await startService(); });
after(async () => { await s.stop(); });

const waiting = async (t) => (await s.call('GET', '/v1/orders?scope=ACTIVE&limit=200', { token: t })).json.data.items
  .filter((o) => o.status === 'CREATED' && !o.activeCourierId && !o.splitGroupId);

test('the seed holds what the order rules read', async () => {
  const t = (await s.login()).tokens.accessToken;
  const all = (await s.call('GET', '/v1/orders?scope=ALL&limit=200', { token: t })).json.data.items;
  const o = all.find((x) => x.status === 'CREATED');
  assert.equal(o.pickup.resolutionStatus, 'RESOLVED');
  assert.equal(o.dropoff.components.district, 'Kadıköy');
  assert.ok(o.dropoffArea.neighborhood.endsWith('Mahallesi'));
  assert.ok(Number.isInteger(o.routeDistanceMeters));
  assert.ok(all.some((x) => x.items?.some((i) => i.options.some((op) => op.removed))));
  assert.ok(all.some((x) => x.marketplaceFulfillment === 'RESTAURANT_SELF' && x.selfDeliveryStartedAt));
  assert.ok(all.some((x) => x.marketplaceDeliveryType === 'GO'));
  assert.equal(all.filter((x) => x.splitGroupId === 'spl_kdk_1').length, 2);
  const yesterday = Date.now() - 86400000;
  assert.ok(all.some((x) => x.status === 'DELIVERED' && Date.parse(x.deliveredAt) < yesterday + 3 * 3600000));
  const couriers = (await s.call('GET', '/v1/couriers', { token: t })).json.data;
  assert.ok(!couriers.some((c) => c.availability === 'BUSY'));
  assert.equal(couriers.find((c) => c.id === 'cur_003').dispatchSettingsOverride.cashOrdersEnabled, false);
  assert.ok(couriers.find((c) => c.id === 'cur_005').finishShiftRequestedAt);
  const center = (await s.call('GET', '/v1/centers/cnt_kadikoy', { token: t })).json.data;
  assert.equal(center.manualDispatchActionSettings.courierPoolEnabled, true);
  assert.equal(center.courierDispatchDefaults.cashOrdersEnabled, true);
});

test('commands raise the version, refuse stale ones and tell the centre', async () => {
  await s.call('POST', '/__test/reset');
  const session = await s.login();
  const t = session.tokens.accessToken;
  const [a, b] = await waiting(t);
  const events = readEvents(s.base, t, { until: (e) => e.some((x) => x.type === 'order.status.updated' && x.payload.orderId === a.id) });
  await new Promise((r) => setTimeout(r, 100));
  await s.call('POST', '/__test/patch', { body: { collection: 'orders', id: a.id, set: { collectionMethod: 'CASH' } } });
  const refused = await s.call('POST', `/v1/orders/${a.id}/force-assign`, { token: t, body: { courierId: 'cur_003', expectedOrderVersion: a.version } });
  assert.deepEqual([refused.status, refused.json.code], [422, 'COURIER_COLLECTION_METHOD_NOT_ALLOWED']);
  const assigned = await s.call('POST', `/v1/orders/${a.id}/force-assign`, {
    token: t, body: { courierId: 'cur_003', expectedOrderVersion: a.version, overrideCollectionMethodRestriction: true, routeStops: [{ orderId: a.id, kind: 'PICKUP' }, { orderId: a.id, kind: 'DROPOFF' }] },
  });
  assert.equal(assigned.status, 200);
  assert.equal(assigned.json.data.version, a.version + 1);
  assert.match(assigned.json.data.updatedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  const seen = (await events).events.find((x) => x.type === 'order.status.updated' && x.payload.orderId === a.id);
  assert.equal(seen.payload.actorUserId, session.user.id);
  const stale = await s.call('POST', `/v1/orders/${b.id}/cancel`, { token: t, body: { reason: 'x', courierPayKurus: 0, expectedVersion: b.version - 1 } });
  assert.deepEqual([stale.status, stale.json.code], [409, 'ORDER_VERSION_CONFLICT']);
  const cancelled = await s.call('POST', `/v1/orders/${b.id}/cancel`, { token: t, body: { reason: 'x', courierPayKurus: 0, expectedVersion: b.version } });
  const reopened = await s.call('POST', `/v1/orders/${b.id}/reopen`, { token: t, body: { expectedVersion: cancelled.json.data.version } });
  assert.equal(reopened.json.data.status, 'CREATED');
  assert.equal(reopened.json.data.version, b.version + 2);

  const plan = (await s.call('GET', '/v1/couriers', { token: t })).json.data.find((c) => c.id === 'cur_003').routePlan;
  assert.deepEqual(plan.stops, [{ orderId: a.id, kind: 'PICKUP' }, { orderId: a.id, kind: 'DROPOFF' }]);
  const saved = await s.call('PUT', '/v1/couriers/cur_003/route-plan', { token: t, body: { expectedRevision: plan.revision, stops: [{ orderId: a.id, kind: 'PICKUP' }, { orderId: a.id, kind: 'DROPOFF' }] } });
  assert.equal(saved.json.data.revision, plan.revision + 1);
  const again = await s.call('PUT', '/v1/couriers/cur_003/route-plan', { token: t, body: { expectedRevision: plan.revision, stops: [] } });
  assert.equal(again.status, 409);

  const arrivals = await s.call('GET', '/v1/orders/courier-arrivals?centerId=cnt_kadikoy', { token: t });
  const row = arrivals.json.data.find((r) => r.orderId === a.id);
  assert.deepEqual([row.courierId, row.target, row.status], ['cur_003', 'RESTAURANT', 'AVAILABLE']);
  assert.ok(Date.parse(row.deliveryEtaAt) > Date.parse(row.etaAt));
  const settings = await s.call('GET', '/v1/couriers/cur_006/dispatch-settings', { token: t });
  assert.deepEqual(settings.json.data.overrides.blockedRestaurantIds, ['rst_002']);
});
