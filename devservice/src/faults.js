// Fault injection for tests: per path pattern, delay, stall, drop the connection,
// answer with a chosen status or body, bad UTF-8 or a wrong Content-Length.

/** A pattern is "re:<regex>", or a path where "*" matches any run of characters. */
export function compilePattern(pattern) {
  if (pattern.startsWith('re:')) return new RegExp(pattern.slice(3));
  const escaped = pattern.replace(/[.+?^${}()|[\]\\]/g, '\\$&').replace(/\*/g, '.*');
  return new RegExp(`^${escaped}$`);
}

export class Faults {
  constructor() {
    this.list = [];
    this.serial = 1;
    this.stalled = new Set();
  }

  add(spec) {
    if (typeof spec?.path !== 'string' || spec.path === '') throw new Error('path is required');
    const fault = { id: this.serial++, method: spec.method ? String(spec.method).toUpperCase() : null, times: spec.times ?? null, hits: 0, ...spec };
    fault.regex = compilePattern(spec.path);
    this.list.push(fault);
    return fault;
  }

  /** The first fault matching the request, counting it as used. */
  take(method, pathWithQuery, path) {
    for (const f of this.list) {
      if (f.method && f.method !== method) continue;
      if (!f.regex.test(path) && !f.regex.test(pathWithQuery)) continue;
      if (f.times !== null && f.hits >= f.times) continue;
      f.hits += 1;
      return f;
    }
    return null;
  }

  describe() {
    return this.list.map(({ regex, ...rest }) => rest);
  }

  clear() {
    this.list = [];
    for (const s of this.stalled) s.destroy();
    this.stalled.clear();
  }

  stall(socket) {
    this.stalled.add(socket);
    socket.on('close', () => this.stalled.delete(socket));
  }
}

const STATUS_TEXT = { 200: 'OK', 201: 'Created', 204: 'No Content', 400: 'Bad Request', 401: 'Unauthorized', 403: 'Forbidden', 404: 'Not Found', 408: 'Request Timeout', 409: 'Conflict', 413: 'Payload Too Large', 422: 'Unprocessable Entity', 429: 'Too Many Requests', 500: 'Internal Server Error', 502: 'Bad Gateway', 503: 'Service Unavailable', 504: 'Gateway Timeout' };
export const statusText = (s) => STATUS_TEXT[s] ?? 'Status';

/** Writes a raw HTTP/1.1 reply on the socket, whatever its headers claim, then closes it. */
export function writeRaw(socket, status, headers, body) {
  let head = `HTTP/1.1 ${status} ${statusText(status)}\r\n`;
  for (const [k, v] of Object.entries(headers)) head += `${k}: ${v}\r\n`;
  head += 'connection: close\r\n\r\n';
  socket.write(Buffer.concat([Buffer.from(head, 'latin1'), body]));
  setTimeout(() => socket.destroy(), 50).unref?.();
}
