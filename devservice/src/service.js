// The stand-in service: routing, the "/v1" API, idempotent replay, the request log,
// fault injection and the "/__test/" control API.
import { createHash } from 'node:crypto';
import {
  ApiError, badRequest, forbidden, notFound, conflict, dataReply, errorReply, jsonReply, writeReply,
  readBody, parseJsonBody, isoNow, isObject,
} from './http.js';
import { Auth, STAFF_ROLES, passwordProblems, validEmail } from './auth.js';
import { EventHub } from './realtime.js';
import { Faults, writeRaw } from './faults.js';
import { buildState, loadUsers, newOrder, advanceTo, ACTIVE_STATUSES, USERS_FILE } from './seed.js';
import { areaOfCell, isCell, cellsOfPolygon, cellRecord } from './geo.js';
import { Simulation } from './simulation.js';
import { UpdateFeed } from './updates.js';
import { isMapPath, mapReply } from './routes/maps.js';

const MONEY_TYPES = {
  restaurant: new Set(['CENTER_RECEIVED_PAYMENT', 'CENTER_SENT_PAYMENT']),
  courier: new Set(['COURIER_PAYOUT', 'COURIER_CASH_HANDOVER']),
};

export function createService(options = {}) {
  const opts = { testApi: false, simulate: true, tickMs: 2000, seed: 20260909, usersFile: USERS_FILE, dns: {}, ...options };
  const svc = {
    opts,
    faults: new Faults(),
    hub: new EventHub({ retain: 5000, heartbeatMs: 20000 }),
    log: [],
    logSerial: 1,
    dns: new Map(),
    updates: new UpdateFeed(),
  };

  function reset() {
    svc.state = buildState(opts.seed);
    svc.auth = new Auth(loadUsers(opts.usersFile));
    svc.idempotency = new Map();
    svc.log = [];
    svc.faults.clear();
    svc.updates.reset();
    svc.hub.reset();
    svc.hub.configure({ retain: 5000, heartbeatMs: 20000 });
    svc.dns = new Map(Object.entries({ 'api.velmora.test': ['127.0.0.1'], ...opts.dns }).map(([k, v]) => [k.toLowerCase(), [].concat(v)]));
    svc.sim?.stop();
    svc.sim = new Simulation(svc.state, svc.hub, { tickMs: opts.tickMs });
    if (opts.simulate) svc.sim.start();
  }
  reset();

  const routes = [];
  const route = (method, pattern, handler, { auth = true } = {}) => {
    const keys = [];
    const re = new RegExp(`^${pattern.replace(/\{(\w+)\}/g, (_, k) => { keys.push(k); return '([^/]+)'; })}$`);
    routes.push({ method, re, keys, handler, auth });
  };

  // ---- helpers over the state ----
  const S = () => svc.state;
  const publicUser = (u) => svc.auth.publicUser(u, S().centers);
  const isAdmin = (u) => u.role === 'GLOBAL_ADMIN';
  const isOwner = (u) => isAdmin(u) || (u.role === 'CENTER_STAFF' && (u.centerStaffRole ?? 'OWNER') === 'OWNER');
  const canWriteFinance = (u) => isOwner(u) || (u.role === 'CENTER_STAFF' && u.centerStaffRole === 'FINANCE');

  /** The centre a read is limited to: the staff member's own, or the admin's choice (null = all). */
  function centerScope(user, requested) {
    const wanted = requested === undefined || requested === '' ? null : requested;
    if (isAdmin(user)) return wanted;
    if (wanted !== null && wanted !== user.centerId) throw forbidden('Bu merkeze erişim yetkiniz yok.', 'CENTER_FORBIDDEN');
    return user.centerId;
  }
  const inScope = (center) => (r) => center === null || r.centerId === center || r.fulfillingCenterId === center;
  const centerOf = (user, id) => {
    const center = S().centers.find((c) => c.id === id);
    if (!center) throw notFound('Merkez bulunamadı.', 'CENTER_NOT_FOUND');
    centerScope(user, id);
    return center;
  };
  const requireObject = (body) => {
    if (!isObject(body)) throw badRequest('İstek gövdesi bir JSON nesnesi olmalı.', 'INVALID_BODY');
    return body;
  };

  // ---- session ----
  route('POST', '/auth/login', ({ body, headers }) => {
    requireObject(body);
    const { email, password, role } = body;
    const problems = [];
    if (typeof email !== 'string' || email.trim() === '') problems.push('E-posta adresi gerekli.');
    if (typeof password !== 'string' || password === '') problems.push('Şifre gerekli.');
    if (!STAFF_ROLES.has(role)) problems.push('Giriş türü geçersiz.');
    if (problems.length) throw badRequest(problems);
    const user = svc.auth.byEmail(email);
    if (!user || user.password !== password) throw new ApiError(401, 'E-posta adresi veya şifre hatalı.', 'INVALID_CREDENTIALS');
    if (user.membership === 'REJECTED') {
      throw forbidden('Merkez üyelik başvurunuzu reddetti. Ayrıntılar e-posta adresinize gönderildi.', 'MEMBERSHIP_REJECTED');
    }
    if (user.role !== role) throw forbidden('Bu hesabın operasyon erişimi yok.', 'ROLE_MISMATCH');
    const device = decodeDevice(headers['x-velmora-device']);
    const tokens = svc.auth.issue(user, device);
    return dataReply({ user: publicUser(user), tokens });
  }, { auth: false });

  route('POST', '/auth/refresh', ({ body }) => {
    requireObject(body);
    return dataReply(svc.auth.rotate(body.refreshToken));
  }, { auth: false });

  route('POST', '/auth/logout', ({ body, headers }) => {
    const m = /^Bearer\s+(\S+)$/i.exec(headers.authorization ?? '');
    const accessToken = m?.[1];
    if (accessToken) svc.hub.endSession(accessToken);
    svc.auth.revoke({ accessToken, refreshToken: isObject(body) ? body.refreshToken : undefined });
    return dataReply({ loggedOut: true });
  }, { auth: false });

  route('GET', '/auth/me', ({ user }) => dataReply(publicUser(user)));

  route('POST', '/auth/password', ({ user, body }) => {
    requireObject(body);
    if (typeof body.currentPassword !== 'string' || body.currentPassword !== user.password) {
      throw badRequest('Mevcut şifreniz hatalı.', 'INVALID_CURRENT_PASSWORD');
    }
    const problems = passwordProblems(body.newPassword);
    if (problems.length) throw badRequest(`Yeni şifre şu kuralları karşılamıyor: ${problems.join(', ')}.`, 'PASSWORD_POLICY');
    if (body.newPassword === user.password) throw badRequest('Yeni şifre eskisiyle aynı olamaz.', 'PASSWORD_REUSED');
    user.password = body.newPassword;
    return dataReply({ message: 'Şifreniz güncellendi.' });
  });

  route('POST', '/auth/password-reset/request', ({ body }) => {
    requireObject(body);
    const email = typeof body.email === 'string' ? body.email.trim() : '';
    if (!validEmail(email)) throw badRequest('Geçerli bir e-posta adresi yazın.', 'INVALID_EMAIL');
    if (!STAFF_ROLES.has(body.role)) throw badRequest('Giriş türü geçersiz.', 'INVALID_ROLE');
    const user = svc.auth.byEmail(email);
    if (user && user.role === body.role) {
      const code = svc.auth.newResetCode(user.email, body.role);
      if (!opts.testApi) process.stderr.write(`şifre sıfırlama kodu ${user.email}: ${code}\n`);
    }
    return dataReply({ message: 'Hesap kayıtlıysa e-posta adresinize 6 haneli bir kod gönderdik.' });
  }, { auth: false });

  route('POST', '/auth/password-reset/confirm', ({ body }) => {
    requireObject(body);
    const user = svc.auth.byEmail(body.email);
    svc.auth.takeResetCode(body.email, body.code);
    if (!user || user.role !== body.role) throw badRequest('Kod hatalı veya süresi dolmuş.', 'RESET_CODE_INVALID');
    const problems = passwordProblems(body.newPassword);
    if (problems.length) throw badRequest(`Yeni şifre şu kuralları karşılamıyor: ${problems.join(', ')}.`, 'PASSWORD_POLICY');
    user.password = body.newPassword;
    svc.auth.revokeUser(user.id);
    return dataReply({ message: 'Şifreniz yenilendi. Yeni şifrenizle giriş yapabilirsiniz.' });
  }, { auth: false });

  route('POST', '/account/deletion-requests', ({ user, body }) => {
    requireObject(body);
    if (body.confirmed !== true) throw badRequest('Silme talebini onaylamanız gerekiyor.', 'CONFIRMATION_REQUIRED');
    const existing = S().deletionRequests.find((d) => d.userId === user.id && d.status === 'PENDING');
    if (existing) return dataReply(existing);
    const now = Date.now();
    const request = { id: `del_${S().deletionRequests.length + 1}`, userId: user.id, status: 'PENDING', requestedAt: isoNow(now), dueAt: isoNow(now + 30 * 86400000) };
    S().deletionRequests.push(request);
    svc.hub.emit('center.account.deletion-requested', { requestId: request.id, userId: user.id, fullName: user.fullName, dueAt: request.dueAt, actorUserId: user.id }, { organizationId: user.centerId ?? undefined });
    return dataReply(request, 201);
  });

  route('POST', '/registration/centers', ({ body }) => {
    requireObject(body);
    const problems = [];
    const text = (v) => (typeof v === 'string' ? v.trim() : '');
    const centerName = text(body.centerName);
    const fullName = text(body.fullName);
    const email = text(body.email);
    if (centerName.length < 2 || centerName.length > 160) problems.push('Merkez adı 2 ile 160 karakter arasında olmalı.');
    if (fullName.length < 2 || fullName.length > 120) problems.push('Ad soyad 2 ile 120 karakter arasında olmalı.');
    if (!validEmail(email)) problems.push('Geçerli bir e-posta adresi yazın.');
    if (body.phone !== undefined) {
      const digits = String(body.phone).replace(/\D/g, '');
      if (digits.length < 10 || digits.length > 15) problems.push('Telefon numarası 10 ile 15 rakam olmalı.');
    }
    if (passwordProblems(body.password).length) problems.push('Parola kuralları karşılanmıyor.');
    const ack = body.acknowledgement;
    if (!isObject(ack) || ack.version !== '2026-09-09' || ack.privacyNoticeAcknowledged !== true || ack.termsAccepted !== true) {
      problems.push('Aydınlatma metni ve kullanım koşulları onaylanmalı.');
    }
    if (problems.length) throw badRequest(problems);
    if (svc.auth.byEmail(email) || S().centerApplications.some((a) => a.email.toLowerCase() === email.toLowerCase())) {
      throw conflict('Bu e-posta adresiyle kayıtlı bir hesap veya başvuru zaten var.', 'EMAIL_ALREADY_REGISTERED');
    }
    const application = {
      id: `app_${S().centerApplications.length + 1}`, status: 'PENDING_REVIEW', centerName, fullName, email,
      phone: body.phone ?? null, createdAt: isoNow(), message: 'Başvurunuz alındı. İncelendikten sonra e-posta ile bilgilendirileceksiniz.',
    };
    S().centerApplications.push(application);
    return dataReply(application, 201);
  }, { auth: false });

  route('POST', '/auth/device-activity', ({ user, body, device }) => {
    requireObject(body);
    if (body.event !== 'OPEN' && body.event !== 'CLOSE') throw badRequest('Etkinlik türü geçersiz.', 'INVALID_EVENT');
    const entry = { userId: user.id, event: body.event, device: device ?? null, at: isoNow() };
    S().deviceActivity.push(entry);
    return dataReply({ recorded: true, ...entry });
  });

  // ---- money entries ----
  function moneyEntry(kind, user, id, body) {
    if (!/^[A-Za-z0-9_-]+$/.test(id)) throw notFound();
    if (!canWriteFinance(user)) throw forbidden('Bu hesap ödeme kaydı oluşturamaz.', 'FINANCE_FORBIDDEN');
    const list = kind === 'restaurant' ? S().restaurants : S().couriers;
    const record = list.find((r) => r.id === id);
    if (!record) throw notFound(kind === 'restaurant' ? 'Restoran bulunamadı.' : 'Kurye bulunamadı.', kind === 'restaurant' ? 'RESTAURANT_NOT_FOUND' : 'COURIER_NOT_FOUND');
    centerScope(user, record.centerId);
    requireObject(body);
    const problems = [];
    if (!MONEY_TYPES[kind].has(body.type)) problems.push('Hareket türü geçersiz.');
    if (!Number.isInteger(body.amountKurus) || body.amountKurus < 1) problems.push('Tutar en az 1 kuruş olmalı.');
    if (typeof body.note !== 'string' || body.note.trim().length < 3) problems.push('Açıklama en az 3 karakter olmalı.');
    if (problems.length) throw badRequest(problems);
    const sign = body.type === 'CENTER_RECEIVED_PAYMENT' || body.type === 'COURIER_CASH_HANDOVER' ? -1 : 1;
    const field = kind === 'restaurant' ? 'balanceKurus' : body.type === 'COURIER_CASH_HANDOVER' ? 'cashBalanceKurus' : 'earningsKurus';
    record[field] = (record[field] ?? 0) + sign * body.amountKurus;
    const entry = {
      id: `bal_${createHash('sha1').update(`${Date.now()}:${S().balanceEntries.length}:${id}`).digest('hex').slice(0, 16)}`,
      type: body.type, amountKurus: body.amountKurus, note: body.note.trim(),
      [kind === 'restaurant' ? 'restaurantId' : 'courierId']: id, centerId: record.centerId,
      createdAt: isoNow(), createdByUserId: user.id, balanceAfterKurus: record[field],
    };
    S().balanceEntries.push(entry);
    if (kind === 'restaurant') {
      svc.hub.emit('restaurant.balance.entry.created', { restaurantId: id, entryId: entry.id, actorUserId: user.id }, { organizationId: record.centerId });
    }
    return dataReply(entry, 201);
  }
  route('POST', '/restaurant-balances/{id}/entries', ({ user, params, body }) => moneyEntry('restaurant', user, params.id, body));
  route('POST', '/couriers/{id}/balance-entries', ({ user, params, body }) => moneyEntry('courier', user, params.id, body));

  // ---- workspace reads ----
  route('GET', '/centers', ({ user }) => dataReply(S().centers.filter((c) => isAdmin(user) || c.id === user.centerId)));
  route('GET', '/centers/{id}', ({ user, params }) => dataReply(centerOf(user, params.id)));
  route('GET', '/centers/{id}/operations-setup', ({ user, params }) => {
    const c = centerOf(user, params.id);
    return dataReply({ centerId: c.id, status: c.operationsSetupStatus, updatedAt: c.updatedAt });
  });
  route('GET', '/restaurants', ({ user, query }) => dataReply(S().restaurants.filter(inScope(centerScope(user, query.centerId)))));
  route('GET', '/couriers', ({ user, query }) => dataReply(S().couriers.filter(inScope(centerScope(user, query.centerId)))));

  route('GET', '/orders', ({ user, query }) => {
    const center = centerScope(user, query.centerId);
    const scope = query.scope ?? 'ALL';
    let rows = S().orders.filter(inScope(center));
    if (scope === 'ACTIVE') rows = rows.filter((o) => ACTIVE_STATUSES.has(o.status));
    else if (scope === 'HISTORY') rows = rows.filter((o) => !ACTIVE_STATUSES.has(o.status));
    else if (scope !== 'ALL') throw badRequest('Kapsam geçersiz.', 'INVALID_SCOPE');
    if (query.status) { const wanted = new Set(query.status.split(/[|,]/)); rows = rows.filter((o) => wanted.has(o.status)); }
    for (const k of ['restaurantId', 'collectionMethod']) if (query[k]) rows = rows.filter((o) => o[k] === query[k]);
    if (query.courierId) rows = rows.filter((o) => o.activeCourierId === query.courierId);
    if (query.q) {
      const q = query.q.toLocaleLowerCase('tr');
      rows = rows.filter((o) => [o.displayCode, o.restaurantName, o.dropoff?.fullText, o.customer?.fullName].some((t) => String(t ?? '').toLocaleLowerCase('tr').includes(q)));
    }
    const finished = (o) => o.deliveredAt ?? o.cancelledAt ?? '';
    if (query.completedFrom) rows = rows.filter((o) => finished(o) >= query.completedFrom);
    if (query.completedTo) rows = rows.filter((o) => finished(o) !== '' && finished(o) < query.completedTo);
    rows = [...rows].sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));
    const limit = Math.min(200, Math.max(1, parseInt(query.limit ?? '50', 10) || 50));
    const offset = Math.max(0, parseInt(query.offset ?? '0', 10) || 0);
    return dataReply({ items: rows.slice(offset, offset + limit), total: rows.length, limit, offset });
  });
  route('GET', '/orders/conversations/unread-summary', ({ user }) => {
    const counts = S().orderConversationUnread;
    const n = isAdmin(user) ? Object.values(counts).reduce((a, b) => a + b, 0) : counts[user.centerId] ?? 0;
    return dataReply({ unreadMessageCount: n });
  });
  route('GET', '/orders/{id}', ({ user, params }) => {
    const order = S().orders.find((o) => o.id === params.id);
    if (!order) throw notFound('Sipariş bulunamadı.', 'ORDER_NOT_FOUND');
    if (!isAdmin(user) && order.centerId !== user.centerId && order.fulfillingCenterId !== user.centerId) throw notFound('Sipariş bulunamadı.', 'ORDER_NOT_FOUND');
    return dataReply(order);
  });

  route('GET', '/center/membership-requests', ({ user, query }) => dataReply(S().membershipRequests.filter(inScope(centerScope(user, query.centerId)))));
  route('GET', '/communication-safety/reports', ({ user }) => {
    if (!isOwner(user)) throw forbidden();
    return dataReply(S().reports.filter((r) => isAdmin(user) || r.centerId === null || r.centerId === user.centerId));
  });
  route('GET', '/courier-support', ({ user, query }) => dataReply(S().supportThreads.filter(inScope(centerScope(user, query.centerId)))));

  route('GET', '/dispatch-interventions', ({ user, query }) => {
    const center = centerScope(user, query.centerId);
    let rows = S().interventions.filter(inScope(center));
    if (query.status) rows = rows.filter((i) => i.status === query.status);
    rows = [...rows].sort((a, b) => (a.detectedAt < b.detectedAt ? 1 : -1));
    if (query.before) rows = rows.filter((i) => i.detectedAt < query.before);
    const limit = Math.min(100, Math.max(1, parseInt(query.limit ?? '30', 10) || 30));
    const items = rows.slice(0, limit);
    return dataReply({ items, nextCursor: rows.length > limit ? items[items.length - 1].detectedAt : null });
  });

  route('GET', '/maps/cell-areas', ({ query }) => {
    const cells = String(query.cells ?? '').split(',').map((c) => c.trim()).filter(Boolean);
    if (cells.length > 300) throw badRequest('Bir istekte en fazla 300 H3 hücresi sorulabilir.', 'TOO_MANY_CELLS');
    const areas = {};
    for (const cell of cells) {
      const area = isCell(cell) ? areaOfCell(cell) : null;
      if (area) areas[cell] = area;
    }
    return dataReply({ status: 'AVAILABLE', areas });
  });

  route('GET', '/centers/{id}/operation-zones', ({ user, params }) => {
    const center = centerOf(user, params.id);
    return dataReply({ zones: zonesOf(center) });
  });

  route('GET', '/realtime/events', () => null);

  function zonesOf(center) {
    const cache = S().zones;
    if (!cache[center.id]) {
      const [lat, lng] = [center.address.point.latitude, center.address.point.longitude];
      const box = (dLat, dLng, cLat = lat, cLng = lng) => [[cLat - dLat, cLng - dLng], [cLat - dLat, cLng + dLng], [cLat + dLat, cLng + dLng], [cLat + dLat, cLng - dLng]];
      const zone = (id, kind, name, polygon, extra = {}) => {
        const cells = cellsOfPolygon(polygon);
        return {
          id, kind, status: 'ACTIVE', name, version: 1, parentZoneId: null, createdAt: center.createdAt, updatedAt: center.updatedAt,
          h3Resolution: 10, cellCount: cells.length, cells: cells.map(cellRecord), baseCells: [], addedCells: [], removedCells: [],
          polygon: polygon.map(([latitude, longitude]) => ({ latitude, longitude })),
          courierIds: [], overflowEnabled: false, overflowMetric: 'ESTIMATED_DURATION', overflowLimit: null, automaticOfferEnabled: true, ...extra,
        };
      };
      const main = zone(`zon_${center.code.toLowerCase()}_main`, 'MAIN_SERVICE_AREA', `${center.name.replace(' Operasyon Merkezi', '')} Hizmet Bölgesi`, box(0.018, 0.03, lat - 0.01, lng + 0.025));
      const sub = zone(`zon_${center.code.toLowerCase()}_1`, 'SUBZONE', center.id === 'cnt_kadikoy' ? 'Moda ve Çarşı' : 'Beşiktaş Çarşı', box(0.004, 0.006),
        { parentZoneId: main.id, courierIds: S().couriers.filter((c) => c.centerId === center.id).slice(0, 4).map((c) => c.id), overflowEnabled: true, overflowLimit: 10 });
      cache[center.id] = [main, sub];
    }
    return cache[center.id];
  }

  // ---- test control API ----
  const testRoutes = {
    'POST /__test/reset': () => { reset(); return { ok: true }; },
    'GET /__test/requests': ({ query }) => svc.log.filter((e) => !query.path || e.path.includes(query.path)),
    'DELETE /__test/requests': () => { svc.log = []; return { ok: true }; },
    'GET /__test/faults': () => svc.faults.describe(),
    'POST /__test/faults': ({ body }) => {
      const added = [].concat(body).map((f) => svc.faults.add(f));
      return added.map(({ regex, ...rest }) => rest);
    },
    'POST /__test/updates': ({ body }) => svc.updates.configure(body?.releases),
    'DELETE /__test/updates': () => { svc.updates.reset(); return { ok: true }; },
    'DELETE /__test/faults': () => { svc.faults.clear(); return { ok: true }; },
    'POST /__test/token-expiry': ({ body }) => svc.auth.configure(body ?? {}),
    'POST /__test/events': ({ body }) => {
      const b = requireObject(body);
      if (typeof b.type !== 'string' || b.type === '') throw badRequest('type is required');
      return svc.hub.emit(b.type, b.payload ?? {}, { organizationId: b.organizationId ?? undefined });
    },
    'POST /__test/simulation': ({ body }) => {
      if (body?.frozen === true) svc.sim.stop();
      if (body?.frozen === false) svc.sim.start();
      if (Number.isInteger(body?.tickMs) && body.tickMs >= 10) svc.sim.setTickMs(body.tickMs);
      return { frozen: !svc.sim.running, tick: S().tick };
    },
    'POST /__test/simulation/step': ({ body }) => {
      const ticks = Math.min(1000, Math.max(1, body?.ticks ?? 1));
      for (let i = 0; i < ticks; i += 1) svc.sim.tick();
      return { tick: S().tick, lastEventId: svc.hub.lastId };
    },
    'POST /__test/realtime': ({ body }) => { svc.hub.configure(body ?? {}); return { retain: svc.hub.retain, heartbeatMs: svc.hub.heartbeatMs, lastEventId: svc.hub.lastId, clients: svc.hub.clients.size }; },
    'POST /__test/realtime/raw': ({ body }) => {
      const bytes = body?.base64 ? Buffer.from(body.base64, 'base64') : Buffer.from(String(body?.text ?? ''), 'utf8');
      for (const c of svc.hub.clients) c.res.write(bytes);
      return { clients: svc.hub.clients.size };
    },
    'POST /__test/realtime/disconnect': () => { const n = svc.hub.clients.size; svc.hub.closeAll(); return { closed: n }; },
    'POST /__test/dns': ({ body }) => {
      const b = requireObject(body);
      svc.dns.set(String(b.name).toLowerCase(), [].concat(b.addresses ?? b.address ?? '127.0.0.1'));
      return Object.fromEntries(svc.dns);
    },
    'DELETE /__test/dns': () => { svc.dns.clear(); return { ok: true }; },
    'POST /__test/orders': ({ body }) => {
      const b = body ?? {};
      const count = Math.min(5000, Math.max(1, b.count ?? 1));
      const centerId = b.centerId ?? 'cnt_kadikoy';
      if (!S().centers.some((c) => c.id === centerId)) throw notFound('Merkez bulunamadı.');
      const made = [];
      for (let i = 0; i < count; i += 1) {
        const order = newOrder(S(), centerId, Date.now() - i * 1000, b.set ?? {});
        if (b.status && b.status !== 'CREATED') advanceTo(S(), order, b.status, Date.now());
        made.push(order.id);
      }
      return { created: made.length, ids: made };
    },
    'POST /__test/patch': ({ body }) => {
      const b = requireObject(body);
      const list = S()[b.collection];
      if (!Array.isArray(list)) throw badRequest('unknown collection');
      if (b.id === undefined) { list.push(b.set ?? {}); return b.set ?? {}; }
      const record = list.find((r) => r.id === b.id);
      if (!record) throw notFound();
      if (b.remove) { list.splice(list.indexOf(record), 1); return { removed: b.id }; }
      Object.assign(record, b.set ?? {});
      return record;
    },
    'GET /__test/state': () => ({
      users: svc.auth.users.map(({ password, ...u }) => u),
      passwordResetCodes: Object.fromEntries([...svc.auth.resetCodes].map(([k, v]) => [k, v.code])),
      deviceActivity: S().deviceActivity, deletionRequests: S().deletionRequests,
      centerApplications: S().centerApplications, balanceEntries: S().balanceEntries,
      tokens: { accessTokenSeconds: svc.auth.accessTtlMs / 1000, refreshTokenSeconds: svc.auth.refreshTtlMs / 1000, live: svc.auth.access.size },
      realtime: { lastEventId: svc.hub.lastId, clients: svc.hub.clients.size, retain: svc.hub.retain },
      simulation: { frozen: !svc.sim.running, tick: S().tick },
    }),
  };

  function logRequest(req, url, raw, json) {
    const entry = {
      seq: svc.logSerial++, time: isoNow(), method: req.method, path: url.pathname,
      query: Object.fromEntries(url.searchParams), rawQuery: url.search.replace(/^\?/, ''),
      headers: { ...req.headers }, rawHeaders: pairs(req.rawHeaders),
      body: raw.toString('utf8'), json: json ?? null,
    };
    svc.log.push(entry);
    if (svc.log.length > 20000) svc.log.splice(0, svc.log.length - 20000);
  }

  function dnsQuery(url) {
    const name = String(url.searchParams.get('name') ?? '').replace(/\.$/, '').toLowerCase();
    const type = String(url.searchParams.get('type') ?? 'A').toUpperCase();
    const question = [{ name: `${name}.`, type: 1 }];
    const addresses = svc.dns.get(name);
    if (!addresses) return jsonReply(200, { Status: 3, TC: false, RD: true, RA: true, Question: question }, { 'content-type': 'application/dns-json' });
    const answer = type === 'A' || type === '1' ? addresses.map((data) => ({ name: `${name}.`, type: 1, TTL: 60, data })) : [];
    return jsonReply(200, { Status: 0, TC: false, RD: true, RA: true, Question: question, Answer: answer }, { 'content-type': 'application/dns-json' });
  }

  async function handle(req, res) {
    let url;
    try {
      url = new URL(req.url, 'http://127.0.0.1');
    } catch {
      writeReply(res, jsonReply(400, { message: 'Bad Request', code: 'BAD_REQUEST' }));
      return;
    }
    let raw;
    try {
      raw = await readBody(req);
    } catch (err) {
      if (err instanceof ApiError) writeReply(res, errorReply(err));
      return;
    }
    const parsed = parseJsonBody(raw.toString('utf8'));
    const method = req.method;

    if (url.pathname.startsWith('/__test/')) {
      const handler = opts.testApi ? testRoutes[`${method} ${url.pathname}`] : undefined;
      if (!handler) {
        writeReply(res, jsonReply(404, { message: `Cannot ${method} ${url.pathname}`, code: 'NOT_FOUND' }));
        return;
      }
      try {
        writeReply(res, jsonReply(200, handler({ body: parsed.value, query: Object.fromEntries(url.searchParams) })));
      } catch (err) {
        writeReply(res, err instanceof ApiError ? errorReply(err) : jsonReply(400, { message: String(err.message), code: 'TEST_API_ERROR' }));
      }
      return;
    }

    logRequest(req, url, raw, parsed.value);
    const fault = svc.faults.take(method, url.pathname + url.search, url.pathname);
    if (fault) {
      if (fault.delayMs) await new Promise((r) => setTimeout(r, fault.delayMs));
      if (fault.stall) { svc.faults.stall(req.socket); return; }
      if (fault.drop) { req.socket.destroy(); return; }
    }

    let reply;
    if (fault && (fault.status !== undefined || fault.body !== undefined || fault.rawBody !== undefined)) {
      const status = fault.status ?? 200;
      if (fault.rawBody !== undefined) {
        reply = { status, headers: { 'content-type': fault.contentType ?? 'text/plain; charset=utf-8' }, body: Buffer.from(String(fault.rawBody), 'utf8') };
      } else {
        const body = fault.body !== undefined ? fault.body : status >= 400 ? { message: '', code: fault.code ?? '' } : { data: null };
        reply = jsonReply(status, body, fault.contentType ? { 'content-type': fault.contentType } : {});
      }
    } else if (url.pathname === '/dns-query' || url.pathname === '/resolve') {
      reply = dnsQuery(url);
    } else if (url.pathname === '/health') {
      reply = jsonReply(200, { status: 'ok' });
    } else if (isMapPath(url.pathname)) {
      reply = await mapReply(req, url, fault);
    } else if (url.pathname.startsWith('/desktop-updates/')) {
      reply = svc.updates.reply(url.pathname, req.headers.host ?? '127.0.0.1') ?? jsonReply(404, { message: `Cannot ${method} ${url.pathname}`, code: 'NOT_FOUND' });
    } else {
      reply = await dispatch(req, res, url, method, parsed);
      if (reply === null) return; // the live stream owns the response now
    }

    if (fault?.badUtf8) {
      reply = { ...reply, body: Buffer.concat([Buffer.from('{"data":{"text":"', 'utf8'), Buffer.from([0xc3, 0x28, 0xff, 0xfe]), Buffer.from('"}}', 'utf8')]) };
    }
    if (fault?.stallBody) {
      res.writeHead(reply.status, { ...reply.headers, 'content-length': String(reply.body.length) });
      res.write(reply.body.subarray(0, Math.floor(reply.body.length / 2)));
      svc.faults.stall(req.socket);
      return;
    }
    if (fault?.wrongContentLength !== undefined) {
      const declared = Math.max(0, reply.body.length + Number(fault.wrongContentLength));
      writeRaw(req.socket, reply.status, { ...reply.headers, 'content-length': String(declared) }, reply.body);
      return;
    }
    writeReply(res, reply);
  }

  async function dispatch(req, res, url, method, parsed) {
    if (!url.pathname.startsWith('/v1/')) return jsonReply(404, { message: `Cannot ${method} ${url.pathname}`, code: 'NOT_FOUND' });
    const path = url.pathname.slice(3);
    let found = null;
    let pathMatched = false;
    for (const r of routes) {
      const m = r.re.exec(path);
      if (!m) continue;
      pathMatched = true;
      if (r.method !== method) continue;
      found = { r, params: Object.fromEntries(r.keys.map((k, i) => [k, decodeURIComponent(m[i + 1])])) };
      break;
    }
    if (!found) return jsonReply(404, { message: `Cannot ${method} ${url.pathname}`, code: pathMatched ? 'METHOD_NOT_ALLOWED' : 'NOT_FOUND' });
    const ctx = { req, url, method, path, params: found.params, query: Object.fromEntries(url.searchParams), headers: req.headers, body: parsed.value };
    try {
      if (!parsed.ok) throw badRequest('İstek gövdesi geçerli bir JSON değil.', 'INVALID_JSON');
      if (found.r.auth) Object.assign(ctx, svc.auth.authenticate(req.headers.authorization));
      if (path === '/realtime/events') {
        svc.hub.open(req, res, ctx.user, req.headers['last-event-id'], ctx.token);
        return null;
      }
      return withIdempotency(ctx, () => found.r.handler(ctx));
    } catch (err) {
      if (err instanceof ApiError) return errorReply(err);
      process.stderr.write(`devservice: ${err.stack}\n`);
      return jsonReply(500, { message: 'Sunucuda beklenmeyen bir hata oluştu.', code: 'INTERNAL_ERROR' });
    }
  }

  /** Same key and same request: the first outcome again. Same key, other request: refused. */
  function withIdempotency(ctx, run) {
    const key = ctx.headers['idempotency-key'];
    if (!key || !['POST', 'PATCH', 'PUT', 'DELETE'].includes(ctx.method)) return runCaught(run);
    const scope = `${ctx.user?.id ?? 'anonymous'}:${key}`;
    const fingerprint = `${ctx.method} ${ctx.url.pathname}${ctx.url.search} ${JSON.stringify(ctx.body ?? null)}`;
    const stored = svc.idempotency.get(scope);
    if (stored) {
      if (stored.fingerprint !== fingerprint) {
        return errorReply(new ApiError(422, 'Bu işlem anahtarı başka bir istek için kullanılmış.', 'IDEMPOTENCY_KEY_REUSED'));
      }
      return { ...stored.reply, headers: { ...stored.reply.headers, 'idempotent-replayed': 'true' } };
    }
    const reply = runCaught(run);
    if (reply.status < 500) svc.idempotency.set(scope, { fingerprint, reply });
    return reply;
  }

  function runCaught(run) {
    try {
      return run();
    } catch (err) {
      if (err instanceof ApiError) return errorReply(err);
      throw err;
    }
  }

  svc.handle = (req, res) => handle(req, res).catch((err) => {
    process.stderr.write(`devservice: ${err.stack}\n`);
    if (!res.headersSent) writeReply(res, jsonReply(500, { message: 'Sunucuda beklenmeyen bir hata oluştu.', code: 'INTERNAL_ERROR' }));
  });
  svc.reset = reset;
  svc.close = () => { svc.sim.stop(); svc.hub.closeAll(); svc.faults.clear(); };
  return svc;
}

function pairs(rawHeaders) {
  const out = [];
  for (let i = 0; i + 1 < rawHeaders.length; i += 2) out.push([rawHeaders[i], rawHeaders[i + 1]]);
  return out;
}

function decodeDevice(value) {
  if (typeof value !== 'string' || value === '') return null;
  try {
    return decodeURIComponent(value);
  } catch {
    return value;
  }
}
