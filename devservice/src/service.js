// The stand-in service: the shared router, idempotent replay, the request log, fault
// injection and the "/__test/" control API. The "/v1" routes of each subsystem live in
// routes/<subsystem>.js and are registered through routes/index.js.
import {
  ApiError, badRequest, forbidden, notFound, errorReply, jsonReply, writeReply,
  readBody, parseJsonBody, isoNow, isObject,
} from './http.js';
import { Auth } from './auth.js';
import { EventHub } from './realtime.js';
import { Faults, writeRaw } from './faults.js';
import { buildState, loadUsers, newOrder, advanceTo, seedLargeCentre, USERS_FILE } from './seed.js';
import { Simulation, isTickMs } from './simulation.js';
import { UpdateFeed } from './updates.js';
import { registerRoutes, registerTestRoutes } from './routes/index.js';
import { isMapPath, mapReply } from './maphost.js';

export function createService(options = {}) {
  const opts = { testApi: false, simulate: true, tickMs: 2000, seed: 20260909, usersFile: USERS_FILE, dns: {}, largeCentre: false, extraFixes: 0, ...options };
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
    if (opts.largeCentre) seedLargeCentre(svc.state);
    svc.auth = new Auth(loadUsers(opts.usersFile));
    svc.idempotency = new Map();
    svc.log = [];
    svc.faults.clear();
    svc.updates.reset();
    svc.hub.reset();
    svc.hub.configure({ retain: 5000, heartbeatMs: 20000 });
    svc.dns = new Map(Object.entries({ 'api.velmora.test': ['127.0.0.1'], ...opts.dns }).map(([k, v]) => [k.toLowerCase(), [].concat(v)]));
    svc.sim?.stop();
    svc.sim = new Simulation(svc.state, svc.hub, { tickMs: opts.tickMs, extraFixes: opts.extraFixes });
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

  const ctx = { svc, opts, S, publicUser, isAdmin, isOwner, canWriteFinance, centerScope, inScope, centerOf, requireObject };
  registerRoutes({ route }, ctx);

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
    'POST /__test/report-form': ({ body }) => { S().reportStatusForm = body?.status === true; return { status: S().reportStatusForm }; },
    'POST /__test/events': ({ body }) => {
      const b = requireObject(body);
      if (typeof b.type !== 'string' || b.type === '') throw badRequest('type is required');
      return svc.hub.emit(b.type, b.payload ?? {}, { organizationId: b.organizationId ?? undefined });
    },
    'POST /__test/simulation': ({ body }) => {
      if (body?.frozen === true) svc.sim.stop();
      if (body?.frozen === false) svc.sim.start();
      if (isTickMs(body?.tickMs)) svc.sim.setTickMs(body.tickMs);
      return { frozen: !svc.sim.running, tick: S().tick, tickMs: svc.sim.tickMs };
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
    'POST /__test/places': ({ body }) => { S().placesUnavailable = Boolean(body?.unavailable); return { unavailable: S().placesUnavailable }; },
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
    // A centre ten times the demo's (8,000 active orders and 2,000 couriers unless told).
    'POST /__test/large-centre': ({ body }) => {
      const b = body ?? {};
      const count = (v, fallback, most) => {
        if (v === undefined) return fallback;
        if (!Number.isInteger(v) || v < 0 || v > most) throw badRequest(`a count from 0 to ${most} is expected`);
        return v;
      };
      const centerId = b.centerId ?? 'cnt_kadikoy';
      if (!S().centers.some((c) => c.id === centerId)) throw notFound('Merkez bulunamadı.');
      return seedLargeCentre(S(), { centerId, orders: count(b.orders, 8000, 20000), couriers: count(b.couriers, 2000, 5000) });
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
  registerTestRoutes(testRoutes, ctx);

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
