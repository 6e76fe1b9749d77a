import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startService } from './helpers.js';

let s;
before(async () => { s = await startService(); });
after(async () => { await s.stop(); });

test('login answers the session of each seeded role and refuses what it must', async () => {
  const cases = [
    ['sahip@velmora.test', 'Kadikoy.2026', 'CENTER_STAFF', 200, 'OWNER'],
    ['finans@velmora.test', 'Finans.2026', 'CENTER_STAFF', 200, 'FINANCE'],
    ['operasyon@velmora.test', 'Operasyon.2026', 'CENTER_STAFF', 200, 'OPERATIONS'],
    ['izleyici@velmora.test', 'Izleyici.2026', 'CENTER_STAFF', 200, 'VIEWER'],
    ['  YONETICI@velmora.test ', 'Yonetici.2026', 'GLOBAL_ADMIN', 200, null],
    ['sahip@velmora.test', 'yanlis', 'CENTER_STAFF', 401, 'INVALID_CREDENTIALS'],
    ['sahip@velmora.test', 'Kadikoy.2026', 'GLOBAL_ADMIN', 403, 'ROLE_MISMATCH'],
    ['kurye@velmora.test', 'Kurye.2026', 'CENTER_STAFF', 403, 'ROLE_MISMATCH'],
    ['reddedilen@velmora.test', 'Reddedilen.2026', 'CENTER_STAFF', 403, 'MEMBERSHIP_REJECTED'],
    ['sahip@velmora.test', 'Kadikoy.2026', 'COURIER', 400, 'VALIDATION_FAILED'],
  ];
  for (const [email, password, role, status, expected] of cases) {
    const r = await s.call('POST', '/v1/auth/login', { body: { email, password, role }, headers: { 'X-Velmora-Device': 'Windows%20%C2%B7%20Operasyon' } });
    assert.equal(r.status, status, email);
    if (status === 200) {
      assert.equal(r.json.data.user.role, role);
      assert.equal(r.json.data.user.centerStaffRole, expected);
      for (const k of ['accessToken', 'refreshToken', 'accessTokenExpiresAt', 'refreshTokenExpiresAt']) assert.ok(r.json.data.tokens[k], k);
      assert.match(r.json.data.tokens.accessTokenExpiresAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    } else {
      assert.equal(r.json.code, expected, email);
      assert.ok(r.json.message.length > 0);
    }
  }
  const log = await s.call('GET', '/__test/requests?path=/auth/login');
  assert.equal(log.json[0].headers['x-velmora-device'], 'Windows%20%C2%B7%20Operasyon');
  assert.equal(log.json[0].json.role, 'CENTER_STAFF');
});

test('refresh rotates the tokens; an old refresh token and an expired access token give 401', async () => {
  const session = await s.login();
  const first = await s.call('POST', '/v1/auth/refresh', { body: { refreshToken: session.tokens.refreshToken } });
  assert.equal(first.status, 200);
  assert.notEqual(first.json.data.accessToken, session.tokens.accessToken);
  assert.ok(first.json.data.refreshTokenExpiresAt);
  const again = await s.call('POST', '/v1/auth/refresh', { body: { refreshToken: session.tokens.refreshToken } });
  assert.equal(again.status, 401);
  assert.equal(again.json.code, 'REFRESH_TOKEN_INVALID');
  assert.equal((await s.call('GET', '/v1/auth/me', { token: first.json.data.accessToken })).status, 200);

  await s.call('POST', '/__test/token-expiry', { body: { expireAccessTokens: true } });
  const expired = await s.call('GET', '/v1/auth/me', { token: first.json.data.accessToken });
  assert.equal(expired.status, 401);
  assert.equal(expired.json.code, 'ACCESS_TOKEN_EXPIRED');
  const renewed = await s.call('POST', '/v1/auth/refresh', { body: { refreshToken: first.json.data.refreshToken } });
  assert.equal((await s.call('GET', '/v1/auth/me', { token: renewed.json.data.accessToken })).status, 200);
});

test('token lifetimes set through the test API apply to new tokens', async () => {
  await s.call('POST', '/__test/token-expiry', { body: { accessTokenSeconds: 20, refreshTokenSeconds: 1 } });
  const session = await s.login();
  const left = Date.parse(session.tokens.accessTokenExpiresAt) - Date.now();
  assert.ok(left > 15000 && left <= 20000, String(left));
  await new Promise((r) => setTimeout(r, 1100));
  const r = await s.call('POST', '/v1/auth/refresh', { body: { refreshToken: session.tokens.refreshToken } });
  assert.equal(r.status, 401);
  assert.equal(r.json.code, 'REFRESH_TOKEN_EXPIRED');
  await s.call('POST', '/__test/reset');
});

test('logout revokes the refresh token; password change and reset follow their rules', async () => {
  const session = await s.login('izleyici@velmora.test', 'Izleyici.2026');
  assert.equal((await s.call('POST', '/v1/auth/logout', { token: session.tokens.accessToken, body: { refreshToken: session.tokens.refreshToken } })).status, 200);
  assert.equal((await s.call('POST', '/v1/auth/refresh', { body: { refreshToken: session.tokens.refreshToken } })).status, 401);
  assert.equal((await s.call('GET', '/v1/auth/me', { token: session.tokens.accessToken })).status, 401);

  const owner = await s.login();
  const t = owner.tokens.accessToken;
  const wrong = await s.call('POST', '/v1/auth/password', { token: t, body: { currentPassword: 'x', newPassword: 'Yeni.Sifre1' } });
  assert.deepEqual([wrong.status, wrong.json.code], [400, 'INVALID_CURRENT_PASSWORD']);
  const weak = await s.call('POST', '/v1/auth/password', { token: t, body: { currentPassword: 'Kadikoy.2026', newPassword: 'abc' } });
  assert.deepEqual([weak.status, weak.json.code], [400, 'PASSWORD_POLICY']);
  const ok = await s.call('POST', '/v1/auth/password', { token: t, body: { currentPassword: 'Kadikoy.2026', newPassword: 'Yeni.Sifre1' } });
  assert.equal(ok.status, 200);
  await s.login('sahip@velmora.test', 'Yeni.Sifre1');

  await s.call('POST', '/v1/auth/password-reset/request', { body: { email: 'sahip@velmora.test', role: 'CENTER_STAFF' } });
  const { json: state } = await s.call('GET', '/__test/state');
  const code = state.passwordResetCodes['sahip@velmora.test'];
  assert.match(code, /^\d{6}$/);
  const bad = await s.call('POST', '/v1/auth/password-reset/confirm', { body: { email: 'sahip@velmora.test', role: 'CENTER_STAFF', code: code === '000000' ? '111111' : '000000', newPassword: 'Baska.Sifre2' } });
  assert.deepEqual([bad.status, bad.json.code], [400, 'RESET_CODE_INVALID']);
  await s.call('POST', '/v1/auth/password-reset/request', { body: { email: 'sahip@velmora.test', role: 'CENTER_STAFF' } });
  const code2 = (await s.call('GET', '/__test/state')).json.passwordResetCodes['sahip@velmora.test'];
  const good = await s.call('POST', '/v1/auth/password-reset/confirm', { body: { email: 'sahip@velmora.test', role: 'CENTER_STAFF', code: code2, newPassword: 'Baska.Sifre2' } });
  assert.equal(good.status, 200);
  await s.login('sahip@velmora.test', 'Baska.Sifre2');
  await s.call('POST', '/__test/reset');
});

test('account deletion, device activity and centre registration', async () => {
  const { tokens } = await s.login('operasyon@velmora.test', 'Operasyon.2026');
  const t = tokens.accessToken;
  assert.equal((await s.call('POST', '/v1/account/deletion-requests', { token: t, body: {} })).status, 400);
  const del = await s.call('POST', '/v1/account/deletion-requests', { token: t, body: { confirmed: true } });
  assert.equal(del.status, 201);
  assert.ok(Date.parse(del.json.data.dueAt) > Date.now() + 29 * 86400000);

  assert.equal((await s.call('POST', '/v1/auth/device-activity', { token: t, body: { event: 'OPEN' } })).status, 200);
  assert.equal((await s.call('POST', '/v1/auth/device-activity', { token: t, body: { event: 'AWAY' } })).status, 400);

  const body = { centerName: 'Üsküdar Kurye', fullName: 'Ayla Er', email: 'ayla@example.com', password: 'Guclu.Sifre1', acknowledgement: { version: '2026-09-09', privacyNoticeAcknowledged: true, termsAccepted: true } };
  assert.equal((await s.call('POST', '/v1/registration/centers', { body })).status, 201);
  const dup = await s.call('POST', '/v1/registration/centers', { body });
  assert.deepEqual([dup.status, dup.json.code], [409, 'EMAIL_ALREADY_REGISTERED']);
  const noAck = await s.call('POST', '/v1/registration/centers', { body: { ...body, email: 'b@example.com', acknowledgement: undefined } });
  assert.equal(noAck.status, 400);
  assert.ok(Array.isArray(noAck.json.message));
});
