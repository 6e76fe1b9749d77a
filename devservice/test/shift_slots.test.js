import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startService } from './helpers.js';

let s;
before(async () => { s = await startService(); });
after(async () => { await s.stop(); });

const istanbulDay = (ms) => new Date(ms + 3 * 3600000).toISOString().slice(0, 10);

test('slot commands check the version, change the slot, and the next read shows it', async () => {
  const t = (await s.login()).tokens.accessToken;
  const today = istanbulDay(Date.now());
  const plan = (await s.call('GET', `/v1/centers/cnt_kadikoy/shifts?from=${today}&to=${today}`, { token: t })).json.data;
  const oneOff = plan.slots.find((x) => x.source === 'ONE_OFF');
  assert.ok(oneOff, 'the demo plan has a one-off slot today');
  const slot = plan.slots.find((x) => x.source !== 'ONE_OFF' && !x.cancelled);
  const base = `/v1/centers/cnt_kadikoy/shifts/${encodeURIComponent(slot.id)}`;
  const stale = await s.call('POST', `${base}/cancel`, { token: t, body: { expectedUpdatedAt: 'old' } });
  assert.equal(stale.status, 409);
  assert.equal(stale.json.error?.code ?? stale.json.code, 'SHIFT_VERSION_CONFLICT');
  const edited = await s.call('PATCH', base, { token: t, body: { capacity: 3, expectedUpdatedAt: slot.updatedAt } });
  assert.equal(edited.status, 200);
  assert.equal(edited.json.data.capacity, 3);
  assert.notEqual(edited.json.data.updatedAt, slot.updatedAt);
  const again = (await s.call('GET', `/v1/centers/cnt_kadikoy/shifts?from=${today}&to=${today}`, { token: t })).json.data;
  assert.equal(again.slots.find((x) => x.id === slot.id).capacity, 3);
  const cancelled = await s.call('POST', `${base}/cancel`, { token: t, body: { expectedUpdatedAt: edited.json.data.updatedAt } });
  assert.equal(cancelled.json.data.cancelled, true);

  const created = await s.call('POST', '/v1/centers/cnt_kadikoy/shifts', { token: t, body: { date: today, start: '09:00', end: '17:30', capacity: 1 } });
  assert.equal(created.status, 201);
  assert.equal(created.json.data.source, 'ONE_OFF');
  assert.equal(created.json.data.couriers.length, 0);
});
