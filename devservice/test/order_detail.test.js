import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startService } from './helpers.js';

let s;
before(async () => { s = await startService(); });
after(async () => { await s.stop(); });

const orders = async (t) => (await s.call('GET', '/v1/orders?scope=ALL&limit=200', { token: t })).json.data.items;

test('the address catalogue walks its levels and keeps query values whole', async () => {
  const t = (await s.login()).tokens.accessToken;
  const get = async (q) => (await s.call('GET', `/v1/maps/restaurant-address-options?${q}`, { token: t })).json.data;
  const provinces = await get('level=PROVINCE');
  assert.equal(provinces.status, 'AVAILABLE');
  assert.ok(provinces.options.length >= 81);
  assert.ok(provinces.options.find((o) => o.label === 'İstanbul').point);
  const enc = encodeURIComponent;
  const hoods = await get(`level=NEIGHBORHOOD&province=${enc('İstanbul')}&district=${enc('Kadıköy')}`);
  assert.ok(hoods.options.some((o) => o.label === 'Caferağa Mahallesi' && o.point));
  const streets = await get(`level=STREET&province=${enc('İstanbul')}&district=${enc('Kadıköy')}&neighborhood=${enc('Caferağa Mahallesi')}`);
  const street = streets.options.find((o) => o.point);
  assert.ok(street, 'a demo street carries its point');
  assert.ok(streets.options.some((o) => !o.point));
  const numbers = await get(`level=BUILDING_NUMBER&province=${enc('İstanbul')}&district=${enc('Kadıköy')}&neighborhood=${enc('Caferağa Mahallesi')}&street=${enc(street.label)}`);
  assert.ok(numbers.options.length > 10 && numbers.options.every((o) => o.point));
  // A value holding "&" stays one value.
  const odd = await get(`level=DISTRICT&province=${enc('İstanbul&level=PROVINCE')}`);
  assert.deepEqual(odd.options, []);
  assert.equal((await s.call('GET', '/v1/maps/restaurant-address-options?level=X', { token: t })).status, 400);

  const near = (await s.call('GET', `/v1/maps/nearest-address?latitude=${numbers.options[0].point.latitude}&longitude=${numbers.options[0].point.longitude}`, { token: t })).json.data;
  assert.equal(near.status, 'AVAILABLE');
  assert.equal(near.address.components.district, 'Kadıköy');
  const far = (await s.call('GET', '/v1/maps/nearest-address?latitude=39&longitude=35', { token: t })).json.data;
  assert.equal(far.status, 'NOT_FOUND');
  const rev = (await s.call('POST', '/v1/maps/reverse', { token: t, body: { latitude: 40.9855, longitude: 29.0265 } })).json.data;
  assert.match(rev.candidate.fullText, /Kadıköy/);
  await s.call('POST', '/__test/addresses', { body: { reverseText: 'x'.repeat(400) } });
  assert.equal((await s.call('POST', '/v1/maps/reverse', { token: t, body: { latitude: 41, longitude: 29 } })).json.data.candidate.fullText.length, 400);
  await s.call('POST', '/__test/reset');
});

test('the detail reads and the drop-off change with its version, prices, activity and log', async () => {
  await s.call('POST', '/__test/reset');
  const t = (await s.login()).tokens.accessToken;
  const all = await orders(t);
  const o = all.find((x) => x.status === 'CREATED' && !x.marketplaceFulfillment);
  const summary = (await s.call('GET', `/v1/orders/${o.id}/customer-summary`, { token: t })).json.data;
  assert.equal(summary.fullName, o.customer.fullName);
  assert.ok(Array.isArray((await s.call('GET', `/v1/orders/${o.id}/offer-history`, { token: t })).json.data.items));

  const assigned = all.filter((x) => x.activeCourierId && x.courierAssignedAt);
  const decisions = await Promise.all(assigned.map((x) => s.call('GET', `/v1/orders/${x.id}/dispatch-decision`, { token: t })));
  assert.ok(decisions.some((r) => r.status === 404), 'orders assigned by hand have no decision');
  const found = decisions.find((r) => r.status === 200).json.data;
  assert.match(found.decision.decidedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  assert.equal((await s.call('GET', `/v1/orders/${o.id}/dispatch-decision`, { token: t })).status, 404);

  const body = { components: { province: 'İstanbul', district: 'Kadıköy', neighborhood: 'Caferağa Mahallesi', street: 'Moda Caddesi', buildingNumber: '9' },
    pinSource: 'AUTOMATIC', point: { latitude: 40.9866, longitude: 29.0263 }, expectedVersion: o.version };
  const stale = await s.call('PATCH', `/v1/orders/${o.id}/dropoff-address`, { token: t, body: { ...body, expectedVersion: o.version - 1 } });
  assert.equal(stale.status, 409);
  assert.equal(stale.json.code, 'ORDER_VERSION_CONFLICT');
  const r = await s.call('PATCH', `/v1/orders/${o.id}/dropoff-address`, { token: t, body });
  assert.equal(r.status, 200, JSON.stringify(r.json));
  assert.equal(r.json.data.order.version, o.version + 1);
  assert.equal(r.json.data.change.previousDeliveryFeeKurus, o.deliveryFeeKurus);
  assert.equal(r.json.data.order.dropoff.fullText, 'Caferağa Mahallesi, Moda Caddesi, No: 9, Kadıköy/İstanbul');
  const activity = (await s.call('GET', `/v1/orders/${o.id}/activity`, { token: t })).json.data.entries;
  const entry = activity.find((e) => e.type === 'DROPOFF_ADDRESS_CHANGED');
  assert.equal(entry.newAddress, r.json.data.change.newAddress);
  assert.equal(s.service.state.dropoffAddressChanges.at(-1).orderId, o.id);

  const pinOnly = await s.call('PATCH', `/v1/orders/${o.id}/dropoff-address`, { token: t, body: { fullText: 'Haritada işaretlenen konum', pinSource: 'MANUAL', point: { latitude: 40.98, longitude: 29.03 }, expectedVersion: o.version + 1 } });
  assert.equal(pinOnly.status, 200);
  assert.deepEqual(pinOnly.json.data.order.dropoff.components, {});

  const pin = await s.call('PATCH', `/v1/orders/${o.id}/dropoff-pin`, { token: t, body: { point: { latitude: 40.981, longitude: 29.031 }, context: 'POST_DELIVERY', expectedVersion: o.version + 2 } });
  assert.equal(pin.status, 409);
  const pin2 = await s.call('PATCH', `/v1/orders/${o.id}/dropoff-pin`, { token: t, body: { point: { latitude: 40.981, longitude: 29.031 }, context: 'PRE_DELIVERY', expectedVersion: o.version + 2 } });
  assert.equal(pin2.status, 200);
  const prepared = await s.call('POST', `/v1/orders/${o.id}/prepared`, { token: t, body: { expectedVersion: o.version + 3 } });
  assert.equal(prepared.status, 200);
  assert.ok(prepared.json.data.preparedAt);
});
