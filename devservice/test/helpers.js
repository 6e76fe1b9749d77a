import http from 'node:http';
import { createService } from '../src/service.js';

/** Starts the service in this process on a free loopback port. */
export async function startService(options = {}) {
  const service = createService({ testApi: true, simulate: false, ...options });
  const server = http.createServer(service.handle);
  // The client keeps idle connections; a server that closes one as the client reuses it
  // fails that request ("fetch failed") on a loaded machine, so idle ones stay open longer.
  server.keepAliveTimeout = 60_000;
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  const call = async (method, path, { body, token, headers = {} } = {}) => {
    const res = await fetch(base + path, {
      method,
      headers: { accept: 'application/json', 'content-type': 'application/json', ...(token ? { authorization: `Bearer ${token}` } : {}), ...headers },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    return { status: res.status, headers: res.headers, json: text ? JSON.parse(text) : null };
  };
  const login = async (email = 'sahip@velmora.test', password = 'Kadikoy.2026', role = 'CENTER_STAFF') => {
    const r = await call('POST', '/v1/auth/login', { body: { email, password, role } });
    if (r.status !== 200) throw new Error(`login failed ${r.status} ${JSON.stringify(r.json)}`);
    return r.json.data;
  };
  const stop = async () => {
    service.close();
    server.closeAllConnections();
    await new Promise((resolve) => server.close(resolve));
  };
  return { service, server, base, call, login, stop };
}

/** Reads server-sent events from `path` until `until(events)` holds or `ms` pass. */
export async function readEvents(base, token, { lastEventId, until, ms = 3000 } = {}) {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), ms);
  const events = [];
  try {
    const res = await fetch(`${base}/v1/realtime/events`, {
      headers: { accept: 'text/event-stream', authorization: `Bearer ${token}`, ...(lastEventId !== undefined ? { 'last-event-id': lastEventId } : {}) },
      signal: controller.signal,
    });
    if (res.status !== 200) return { status: res.status, events };
    const decoder = new TextDecoder('utf-8', { fatal: true });
    let buffer = '';
    for await (const chunk of res.body) {
      buffer += decoder.decode(chunk, { stream: true });
      let cut;
      while ((cut = buffer.indexOf('\n\n')) >= 0) {
        const frame = buffer.slice(0, cut);
        buffer = buffer.slice(cut + 2);
        const data = frame.split('\n').filter((l) => l.startsWith('data:')).map((l) => l.slice(5).trimStart()).join('\n');
        if (data) events.push(JSON.parse(data));
      }
      if (until?.(events)) break;
    }
  } catch (err) {
    if (err.name !== 'AbortError') throw err;
  } finally {
    clearTimeout(timer);
    controller.abort();
  }
  return { status: 200, events };
}
