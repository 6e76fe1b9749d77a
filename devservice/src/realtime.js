// The live event stream: a numbered event log with replay after Last-Event-ID,
// heartbeats, and the "realtime.snapshot-required" reply for a cursor that is too old.
import { isoNow } from './http.js';

export class EventHub {
  constructor({ retain = 500, heartbeatMs = 20000 } = {}) {
    this.retain = retain;
    this.heartbeatMs = heartbeatMs;
    this.log = [];
    this.nextId = 1;
    this.clients = new Set();
  }

  reset() {
    this.log = [];
    this.nextId = 1;
    this.closeAll();
  }

  configure({ retain, heartbeatMs }) {
    if (Number.isInteger(retain) && retain >= 1) {
      this.retain = retain;
      if (this.log.length > retain) this.log.splice(0, this.log.length - retain);
    }
    if (Number.isInteger(heartbeatMs) && heartbeatMs >= 50) {
      this.heartbeatMs = heartbeatMs;
      for (const c of this.clients) this.#armHeartbeat(c);
    }
  }

  get lastId() {
    return this.nextId - 1;
  }

  /** Records an event and sends it to every connected stream that may see it. */
  emit(type, payload = {}, { organizationId, id } = {}) {
    const event = { id: id ?? String(this.nextId), type, occurredAt: isoNow() };
    this.nextId += 1;
    if (organizationId !== undefined) event.organizationId = organizationId;
    event.payload = payload;
    this.log.push(event);
    if (this.log.length > this.retain) this.log.splice(0, this.log.length - this.retain);
    for (const c of this.clients) if (visibleTo(c.user, event)) send(c, event);
    return event;
  }

  /** Opens a stream on `res` for `user`, replaying after `lastEventId` when it is known. */
  open(req, res, user, lastEventId, token) {
    res.writeHead(200, {
      'content-type': 'text/event-stream; charset=utf-8',
      'cache-control': 'no-cache',
      connection: 'keep-alive',
      'x-accel-buffering': 'no',
    });
    res.flushHeaders?.();
    const client = { res, user, token, timer: null };
    this.clients.add(client);
    const drop = () => {
      clearInterval(client.timer);
      this.clients.delete(client);
    };
    req.on('close', drop);
    res.on('close', drop);
    res.write(': velmora live stream\n\n');
    send(client, { type: 'connected', at: isoNow() }, false);

    if (lastEventId !== undefined && lastEventId !== '') {
      const n = /^\d+$/.test(lastEventId) ? Number(lastEventId) : NaN;
      const oldest = this.log.length ? Number(this.log[0].id) : this.nextId;
      const known = Number.isFinite(n) && n <= this.lastId && n >= oldest - 1;
      if (!known) {
        send(client, { id: String(this.lastId), type: 'realtime.snapshot-required', occurredAt: isoNow(), payload: { reason: 'CURSOR_EXPIRED' } });
      } else {
        for (const e of this.log) if (Number(e.id) > n && visibleTo(user, e)) send(client, e);
      }
    }
    this.#armHeartbeat(client);
    return client;
  }

  #armHeartbeat(client) {
    clearInterval(client.timer);
    client.timer = setInterval(() => send(client, { type: 'heartbeat', at: isoNow() }, false), this.heartbeatMs);
    client.timer.unref?.();
  }

  /** Tells the streams of a token that the session ended, then closes them. */
  endSession(token) {
    for (const c of [...this.clients]) {
      if (c.token !== token) continue;
      send(c, { type: 'session.ended', at: isoNow() }, false);
      c.res.end();
    }
  }

  closeAll() {
    for (const c of [...this.clients]) {
      clearInterval(c.timer);
      c.res.end();
    }
    this.clients.clear();
  }
}

function visibleTo(user, event) {
  if (!user || user.role === 'GLOBAL_ADMIN') return true;
  return event.organizationId === undefined || event.organizationId === null || event.organizationId === user.centerId;
}

function send(client, event, withId = true) {
  const { res } = client;
  if (res.writableEnded || res.destroyed) return;
  let frame = '';
  if (withId && event.id) frame += `id: ${event.id}\n`;
  frame += `event: ${event.type}\n`;
  frame += `data: ${JSON.stringify(event)}\n\n`;
  res.write(frame);
}
