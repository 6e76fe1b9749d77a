import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startService } from './helpers.js';

let s;
before(async () => { s = await startService(); });
after(async () => { await s.stop(); });

test('staff list and device sessions are for owners; ending a session removes only that one', async () => {
  const owner = (await s.login()).tokens.accessToken;
  const viewer = (await s.login('izleyici@velmora.test', 'Izleyici.2026')).tokens.accessToken;
  assert.equal((await s.call('GET', '/v1/center/accounts/staff?centerId=cnt_kadikoy', { token: viewer })).status, 403);
  const staff = (await s.call('GET', '/v1/center/accounts/staff?centerId=cnt_kadikoy', { token: owner })).json.data;
  assert.ok(staff.some((u) => u.centerStaffRole === 'OWNER'));
  assert.ok(staff.every((u) => u.password === undefined));
  const list = (await s.call('GET', '/v1/center/accounts/staff/sessions?centerId=cnt_kadikoy', { token: owner })).json.data;
  assert.equal(list.filter((x) => x.current).length, 1);
  const other = list.find((x) => !x.current);
  const activity = await s.call('GET', `/v1/center/accounts/staff/sessions/${other.deviceSessionId}/activity`, { token: owner });
  assert.equal(activity.json.data.at(-1).event, 'SIGN_IN');
  assert.equal((await s.call('POST', `/v1/center/accounts/staff/sessions/${other.deviceSessionId}/end`, { token: owner, body: {} })).status, 200);
  const after = (await s.call('GET', '/v1/center/accounts/staff/sessions?centerId=cnt_kadikoy', { token: owner })).json.data;
  assert.deepEqual(after.map((x) => x.deviceSessionId), list.map((x) => x.deviceSessionId).filter((id) => id !== other.deviceSessionId));
});
