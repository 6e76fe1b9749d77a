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
    const added = s.service.state.orders.filter((o) => o.sim?.large);
    assert.equal(added.length, 1000);
    const states = new Set(added.map((o) => o.status));
    for (const status of ['CREATED', 'OFFERED', 'ASSIGNED', 'EN_ROUTE_TO_PICKUP', 'AT_PICKUP', 'PICKED_UP', 'EN_ROUTE_TO_DROPOFF']) {
      assert.ok(states.has(status), `some new orders are ${status}`);
    }
    const carried = added.filter((o) => !['CREATED', 'OFFERED'].includes(o.status));
    assert.ok(carried.every((o) => o.activeCourierId?.startsWith('cur_l')), 'those past the offer are assigned round the new couriers');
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

// Counts the large centre's active orders by state.
function activeByState(state) {
  const counts = {};
  for (const o of state.orders) {
    if (o.centerId !== 'cnt_kadikoy' || ['DELIVERED', 'CANCELLED'].includes(o.status)) continue;
    counts[o.status] = (counts[o.status] ?? 0) + 1;
  }
  return counts;
}

test('a large centre\'s day stays steady: orders arrive as others finish, in every state', async () => {
  const s = await startService();
  try {
    await s.call('POST', '/__test/large-centre', { body: { orders: 2000, couriers: 500 } });
    const total = (counts) => Object.values(counts).reduce((a, b) => a + b, 0);
    const before = total(activeByState(s.service.state));
    let finished = 0;
    // about twenty minutes of the day, far longer than a demo order lives
    for (let round = 0; round < 12; round += 1) {
      const step = await s.call('POST', '/__test/simulation/step', { body: { ticks: 50 } });
      assert.equal(step.status, 200);
      const counts = activeByState(s.service.state);
      assert.ok(Math.abs(total(counts) - before) <= 20, `round ${round}: ${total(counts)} active, ${before} at first`);
      for (const status of ['CREATED', 'OFFERED', 'ASSIGNED', 'EN_ROUTE_TO_PICKUP', 'AT_PICKUP', 'PICKED_UP', 'EN_ROUTE_TO_DROPOFF']) {
        assert.ok((counts[status] ?? 0) > 2000 / 60, `round ${round}: few ${status} (${counts[status]})`);
      }
      finished = s.service.state.largeDays.cnt_kadikoy.finished.length;
    }
    assert.ok(finished > 500, 'orders finished along the way');
    const assigned = s.service.state.orders.filter((o) => o.sim?.large && o.status === 'ASSIGNED');
    assert.ok(assigned.every((o) => o.activeCourierId), 'every assigned order has a courier');
  } finally {
    await s.stop();
  }
});

test('a large centre keeps only its latest finished orders', async () => {
  const s = await startService();
  try {
    await s.call('POST', '/__test/large-centre', { body: { orders: 3000, couriers: 300 } });
    for (let i = 0; i < 2; i += 1) await s.call('POST', '/__test/simulation/step', { body: { ticks: 1000 } });
    const finished = s.service.state.orders.filter((o) => o.sim?.large && ['DELIVERED', 'CANCELLED'].includes(o.status));
    assert.ok(finished.length > 0 && finished.length < 3600, `${finished.length} finished orders kept`);
  } finally {
    await s.stop();
  }
});
