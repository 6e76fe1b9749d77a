// Accounts, passwords and the bearer tokens with their expiry and rotation.
import { randomBytes, randomInt } from 'node:crypto';
import { ApiError, isoNow, unauthorized } from './http.js';

export const STAFF_ROLES = new Set(['CENTER_STAFF', 'GLOBAL_ADMIN']);

/** The four password rules every new password must meet. */
export function passwordProblems(password) {
  const p = typeof password === 'string' ? password : '';
  const problems = [];
  if (p.length < 8 || p.length > 128) problems.push('en az 8 karakter');
  if (!/\p{Lu}/u.test(p)) problems.push('en az bir büyük harf');
  if (!/\p{Ll}/u.test(p)) problems.push('en az bir küçük harf');
  if (!/[^\p{L}\p{N}\s]/u.test(p)) problems.push('en az bir özel karakter');
  return problems;
}

export const validEmail = (e) => typeof e === 'string' && e.length <= 254 && /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(e) && /@[^@]*[^.@]\.[^.@]/.test(e);

export class Auth {
  constructor(users) {
    this.users = users;
    this.accessTtlMs = 15 * 60 * 1000;
    this.refreshTtlMs = 30 * 24 * 3600 * 1000;
    this.access = new Map(); // token -> { userId, expiresAt, device }
    this.refresh = new Map(); // token -> { userId, expiresAt, device }
    this.resetCodes = new Map(); // email -> { code, expiresAt, role }
  }

  byEmail(email) {
    const key = String(email ?? '').trim().toLowerCase();
    return this.users.find((u) => u.email.toLowerCase() === key);
  }

  byId(id) {
    return this.users.find((u) => u.id === id);
  }

  publicUser(u, centers = []) {
    const center = centers.find((c) => c.id === u.centerId);
    return {
      id: u.id, role: u.role, centerStaffRole: u.centerStaffRole ?? null, centerId: u.centerId ?? null,
      fullName: u.fullName, email: u.email, phone: u.phone ?? null, centerName: center?.name ?? null,
      status: 'ACTIVE',
    };
  }

  issue(user, device) {
    const now = Date.now();
    const accessToken = `vat_${randomBytes(24).toString('base64url')}`;
    const refreshToken = `vrt_${randomBytes(32).toString('base64url')}`;
    const access = { userId: user.id, expiresAt: now + this.accessTtlMs, device };
    const refresh = { userId: user.id, expiresAt: now + this.refreshTtlMs, device };
    this.access.set(accessToken, access);
    this.refresh.set(refreshToken, refresh);
    return {
      accessToken, refreshToken,
      accessTokenExpiresAt: isoNow(access.expiresAt), refreshTokenExpiresAt: isoNow(refresh.expiresAt),
    };
  }

  rotate(refreshToken) {
    const entry = typeof refreshToken === 'string' ? this.refresh.get(refreshToken) : undefined;
    if (!entry) throw unauthorized('Oturumunuz sona erdi. Yeniden giriş yapın.', 'REFRESH_TOKEN_INVALID');
    this.refresh.delete(refreshToken);
    if (entry.expiresAt <= Date.now()) throw unauthorized('Oturumunuzun süresi doldu. Yeniden giriş yapın.', 'REFRESH_TOKEN_EXPIRED');
    const user = this.byId(entry.userId);
    if (!user) throw unauthorized('Oturumunuz sona erdi. Yeniden giriş yapın.', 'REFRESH_TOKEN_INVALID');
    return this.issue(user, entry.device);
  }

  /** The user of a bearer header; throws 401 for a missing, unknown or expired token. */
  authenticate(header) {
    const m = /^Bearer\s+(\S+)$/i.exec(header ?? '');
    if (!m) throw unauthorized('Oturum açmanız gerekiyor.', 'UNAUTHORIZED');
    const entry = this.access.get(m[1]);
    if (!entry) throw unauthorized('Oturumunuz sona erdi. Yeniden giriş yapın.', 'UNAUTHORIZED');
    if (entry.expiresAt <= Date.now()) throw unauthorized('Oturum süreniz doldu.', 'ACCESS_TOKEN_EXPIRED');
    const user = this.byId(entry.userId);
    if (!user) throw unauthorized('Oturumunuz sona erdi. Yeniden giriş yapın.', 'UNAUTHORIZED');
    return { user, token: m[1], device: entry.device };
  }

  revoke({ accessToken, refreshToken }) {
    if (accessToken) this.access.delete(accessToken);
    if (refreshToken) this.refresh.delete(refreshToken);
  }

  revokeUser(userId) {
    for (const [t, e] of this.access) if (e.userId === userId) this.access.delete(t);
    for (const [t, e] of this.refresh) if (e.userId === userId) this.refresh.delete(t);
  }

  /** Test control: new lifetimes for tokens issued from now on, and optional expiry of live ones. */
  configure({ accessTokenSeconds, refreshTokenSeconds, expireAccessTokens, expireRefreshTokens, existingAccessSeconds }) {
    if (typeof accessTokenSeconds === 'number' && accessTokenSeconds >= 0) this.accessTtlMs = accessTokenSeconds * 1000;
    if (typeof refreshTokenSeconds === 'number' && refreshTokenSeconds >= 0) this.refreshTtlMs = refreshTokenSeconds * 1000;
    const now = Date.now();
    if (expireAccessTokens) for (const e of this.access.values()) e.expiresAt = now - 1;
    if (expireRefreshTokens) for (const e of this.refresh.values()) e.expiresAt = now - 1;
    if (typeof existingAccessSeconds === 'number') for (const e of this.access.values()) e.expiresAt = now + existingAccessSeconds * 1000;
    return { accessTokenSeconds: this.accessTtlMs / 1000, refreshTokenSeconds: this.refreshTtlMs / 1000 };
  }

  newResetCode(email, role) {
    const code = String(randomInt(0, 1000000)).padStart(6, '0');
    this.resetCodes.set(email.toLowerCase(), { code, role, expiresAt: Date.now() + 15 * 60 * 1000 });
    return code;
  }

  takeResetCode(email, code) {
    const key = String(email ?? '').trim().toLowerCase();
    const entry = this.resetCodes.get(key);
    if (!entry || entry.expiresAt <= Date.now() || entry.code !== String(code ?? '').trim()) {
      throw new ApiError(400, 'Kod hatalı veya süresi dolmuş.', 'RESET_CODE_INVALID');
    }
    this.resetCodes.delete(key);
  }
}
