import test from 'node:test';
import assert from 'node:assert/strict';
import { startService } from './helpers.js';

test('the simulation moves couriers and orders added through the test API', async () => {
  const s = await startService();
  try {
    const added = await s.call('POST', '/__test/patch', {
      body: { collection: 'couriers', set: { id: 'cur_added', centerId: 'cnt_kadikoy', fullName: 'Eklenen Kurye', status: 'ACTIVE', availability: 'ONLINE' } },
    });
    assert.equal(added.status, 200);
    await s.call('POST', '/__test/patch', { body: { collection: 'orders', set: { id: 'ord_added', centerId: 'cnt_kadikoy', status: 'CREATED', version: 1 } } });
    const step = await s.call('POST', '/__test/simulation/step', { body: { ticks: 4 } });
    assert.equal(step.status, 200, JSON.stringify(step.json));
    const courier = s.service.state.couriers.find((c) => c.id === 'cur_added');
    assert.ok(courier.currentLocation?.latitude, 'the added courier got a place on a street');
    assert.notEqual(s.service.state.orders.find((o) => o.id === 'ord_added').status, 'CREATED', 'the added order moved on');
  } finally {
    await s.stop();
  }
});

test('a large centre is seeded by the test API and read in pages', async () => {
  const s = await startService();
  try {
    assert.equal((await s.call('POST', '/__test/large-centre', { body: { orders: -1 } })).status, 400);
    assert.equal((await s.call('POST', '/__test/large-centre', { body: { centerId: 'cnt_none' } })).status, 404);
    const seeded = await s.call('POST', '/__test/large-centre', { body: { orders: 1000, couriers: 300 } });
    assert.equal(seeded.status, 200);
    assert.deepEqual(seeded.json, { centerId: 'cnt_kadikoy', couriers: 300, orders: 1000 });
    const token = (await s.login()).tokens.accessToken;
    const couriers = await s.call('GET', '/v1/couriers', { token });
    assert.ok(couriers.json.data.length >= 300);
    const page = await s.call('GET', '/v1/orders?scope=ACTIVE&limit=200&offset=0', { token });
    assert.equal(page.json.data.items.length, 200);
    assert.ok(page.json.data.total >= 1000);
    const assigned = s.service.state.orders.filter((o) => o.activeCourierId?.startsWith('cur_l'));
    assert.equal(assigned.length, 500, 'half the new orders are assigned round the new couriers');
  } finally {
    await s.stop();
  }
});

test('--large-centre seeds the centre at start and after a reset', async () => {
  const s = await startService({ largeCentre: true });
  try {
    const count = () => s.service.state.couriers.filter((c) => c.id.startsWith('cur_l')).length;
    assert.equal(count(), 2000);
    await s.call('POST', '/__test/reset');
    assert.equal(count(), 2000);
    assert.ok(s.service.state.orders.filter((o) => o.centerId === 'cnt_kadikoy').length >= 8000);
  } finally {
    await s.stop();
  }
});
