// Small helpers around node:http: the reply envelope, errors and request bodies.

export class ApiError extends Error {
  constructor(status, message, code, extra = {}) {
    super(Array.isArray(message) ? message.join('\n') : message);
    this.status = status;
    this.body = { message, code, ...extra };
  }
}

export const badRequest = (message, code = 'VALIDATION_FAILED') => new ApiError(400, message, code);
export const forbidden = (message = 'Bu işlem için yetkiniz yok.', code = 'FORBIDDEN') => new ApiError(403, message, code);
export const notFound = (message = 'Kayıt bulunamadı.', code = 'NOT_FOUND') => new ApiError(404, message, code);
export const conflict = (message, code = 'CONFLICT') => new ApiError(409, message, code);
export const unauthorized = (message = 'Oturumunuz sona erdi. Yeniden giriş yapın.', code = 'UNAUTHORIZED') =>
  new ApiError(401, message, code);

/** A reply produced by a handler before it is written: status, headers and the body bytes. */
export function jsonReply(status, value, headers = {}) {
  const text = value === undefined ? '' : JSON.stringify(value);
  return { status, headers: { 'content-type': 'application/json; charset=utf-8', ...headers }, body: Buffer.from(text, 'utf8') };
}

export const dataReply = (value, status = 200) => jsonReply(status, { data: value });
export const errorReply = (err) => jsonReply(err.status, err.body);

export function writeReply(res, reply) {
  if (res.writableEnded || res.destroyed) return;
  const headers = { ...reply.headers };
  if (!('content-length' in headers)) headers['content-length'] = String(reply.body.length);
  res.writeHead(reply.status, headers);
  res.end(reply.body);
}

export function readBody(req, limit = 8 * 1024 * 1024) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size > limit) {
        reject(new ApiError(413, 'Gönderilen bilgi çok büyük.', 'PAYLOAD_TOO_LARGE'));
        req.destroy();
        return;
      }
      chunks.push(c);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

export function parseJsonBody(text) {
  if (text.length === 0) return { ok: true, value: undefined };
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch {
    return { ok: false, value: undefined };
  }
}

export function isoNow(ms = Date.now()) {
  return new Date(ms).toISOString();
}

export const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
