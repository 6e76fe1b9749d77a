// The centre's staff sub-accounts as a list, and the device sessions of its staff: every
// device a staff member signed in on is one session (its tokens), with the activity the
// desktop records. Owners and administrators only.
import { createHash } from 'node:crypto';
import { forbidden, notFound, dataReply } from '../http.js';

export function register({ route }, { svc, S, isOwner, centerScope }) {
  const requireManager = (user) => {
    if (!isOwner(user)) throw forbidden('Alt hesapları yalnız ana yetkili yönetebilir.', 'FORBIDDEN');
  };
  const shown = ({ password, ...rest }) => ({ status: 'ACTIVE', updatedAt: rest.createdAt ?? '2026-01-05T09:00:00.000Z', ...rest });
  const sessionId = (userId, device) => `dvs_${createHash('sha256').update(`${userId}|${device ?? ''}`).digest('hex').slice(0, 16)}`;

  // Sessions seen in issued tokens, plus a few signed-in devices of the demo staff.
  function sessions(centerId) {
    S().endedDeviceSessions ??= [];
    const ended = new Set(S().endedDeviceSessions);
    const byId = new Map();
    const add = (user, device, lastUsedAt) => {
      const id = sessionId(user.id, device);
      if (ended.has(id)) return;
      const old = byId.get(id);
      if (!old || old.lastUsedAt < lastUsedAt) {
        byId.set(id, {
          deviceSessionId: id, deviceLabel: device || 'Bilinmeyen cihaz', fullName: user.fullName, centerStaffRole: user.centerStaffRole ?? 'OWNER',
          email: user.email, lastUsedAt, userId: user.id, device: device ?? null,
        });
      }
    };
    const staff = svc.auth.users.filter((u) => u.role === 'CENTER_STAFF' && (centerId === null || u.centerId === centerId));
    for (const [, e] of svc.auth.refresh) {
      const user = staff.find((u) => u.id === e.userId);
      if (user) add(user, e.device, new Date(Math.min(Date.now(), e.expiresAt - svc.auth.refreshTtlMs)).toISOString());
    }
    const demo = [['usr_ops_kdk', 'Operasyon Masası · Windows', 35], ['usr_finance_kdk', 'Muhasebe Dizüstü · Windows', 180], ['usr_viewer_kdk', 'Velmora Operasyon · macOS', 2900]];
    for (const [id, device, minutesAgo] of demo) {
      const user = staff.find((u) => u.id === id);
      if (user) add(user, device, new Date(Date.now() - minutesAgo * 60000).toISOString());
    }
    return [...byId.values()].sort((a, b) => (a.lastUsedAt < b.lastUsedAt ? 1 : -1));
  }

  route('GET', '/center/accounts/staff', ({ user, query }) => {
    requireManager(user);
    const centerId = centerScope(user, query.centerId);
    return dataReply(svc.auth.users.filter((u) => u.role === 'CENTER_STAFF' && (centerId === null || u.centerId === centerId) && u.membership !== 'REJECTED').map(shown));
  });

  route('GET', '/center/accounts/staff/sessions', ({ user, query, device }) => {
    requireManager(user);
    const centerId = centerScope(user, query.centerId);
    const mine = sessionId(user.id, device);
    return dataReply(sessions(centerId).map(({ userId, device: d, ...s }) => ({ ...s, current: s.deviceSessionId === mine })));
  });

  const find = (user, id) => {
    const s = sessions(centerScope(user, undefined)).find((x) => x.deviceSessionId === id);
    if (!s) throw notFound('Oturum bulunamadı.', 'DEVICE_SESSION_NOT_FOUND');
    return s;
  };

  route('POST', '/center/accounts/staff/sessions/{id}/end', ({ user, params }) => {
    requireManager(user);
    const s = find(user, params.id);
    for (const [t, e] of svc.auth.access) if (e.userId === s.userId && (e.device ?? null) === s.device) { svc.hub.endSession?.(t); svc.auth.access.delete(t); }
    for (const [t, e] of svc.auth.refresh) if (e.userId === s.userId && (e.device ?? null) === s.device) svc.auth.refresh.delete(t);
    S().endedDeviceSessions.push(s.deviceSessionId);
    return dataReply({ ended: true, deviceSessionId: s.deviceSessionId });
  });

  route('GET', '/center/accounts/staff/sessions/{id}/activity', ({ user, params }) => {
    requireManager(user);
    const s = find(user, params.id);
    const recorded = (S().deviceActivity ?? []).filter((e) => e.userId === s.userId && (e.device ?? null) === s.device)
      .map((e) => ({ event: e.event, at: e.at }));
    const signIn = { event: 'SIGN_IN', at: new Date(Date.parse(s.lastUsedAt) - 5 * 60000).toISOString() };
    return dataReply([signIn, ...recorded].sort((a, b) => (a.at < b.at ? 1 : -1)));
  });
}
