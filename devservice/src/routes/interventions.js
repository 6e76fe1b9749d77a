// Dispatch interventions: the open list of a centre for the notifications, the paged
// feed (newest first, an opaque cursor for the next older page), and the life of an
// intervention in the demo day: opened by the simulation, closed when its situation is
// over, each change announced as "dispatch.intervention.updated".
import { badRequest, dataReply } from '../http.js';
import { ACTIVE_STATUSES } from '../seed.js';

const keyOf = (i) => `${i.detectedAt}|${i.id}`;
const newestFirst = (a, b) => (keyOf(a) < keyOf(b) ? 1 : keyOf(a) > keyOf(b) ? -1 : 0);

export function register({ route }, { S, centerScope, inScope }) {
  route('GET', '/dispatch-interventions', ({ user, query }) => {
    const center = centerScope(user, query.centerId);
    let rows = S().interventions.filter(inScope(center));
    if (query.status) {
      const wanted = new Set(String(query.status).split(/[|,]/));
      rows = rows.filter((i) => wanted.has(i.status));
    }
    rows = [...rows].sort(newestFirst);
    if (query.before) {
      // A cursor of this list, or a bare time for callers that page by time.
      const before = String(query.before);
      rows = rows.filter((i) => (before.includes('|') ? keyOf(i) < before : i.detectedAt < before));
    }
    const limit = parseInt(query.limit ?? '30', 10);
    if (Number.isNaN(limit) || limit < 1) throw badRequest('Sayfa boyutu geçersiz.', 'INVALID_LIMIT');
    const size = Math.min(100, limit);
    const items = rows.slice(0, size);
    const more = rows.length > size;
    return dataReply({ items, ...(more ? { nextCursor: keyOf(items[items.length - 1]) } : {}) });
  });
}

/** Test controls: open an intervention now, or close one (both announced live). */
export function registerTest(testRoutes, { S, svc, requireObject }) {
  testRoutes['POST /__test/interventions'] = ({ body }) => {
    const b = requireObject(body);
    const intervention = {
      id: b.id ?? `int_${Date.now().toString(36)}`, centerId: b.centerId ?? 'cnt_kadikoy', status: 'OPEN',
      kind: b.kind ?? 'OFFER_ATTEMPTS_EXHAUSTED', priority: b.priority ?? 'HIGH', title: b.title ?? 'Uygun kurye bulunamadı',
      details: b.details ?? '', detectedAt: b.detectedAt ?? new Date().toISOString(),
      orderId: b.orderId ?? null, courierId: b.courierId ?? null, restaurantId: b.restaurantId ?? null,
    };
    S().interventions.push(intervention);
    svc.hub.emit('dispatch.intervention.updated', { interventionId: intervention.id, status: 'OPEN' }, { organizationId: intervention.centerId });
    return intervention;
  };
  testRoutes['POST /__test/interventions/close'] = ({ body }) => {
    const b = requireObject(body);
    const intervention = S().interventions.find((i) => i.id === b.id);
    if (!intervention) throw badRequest('unknown intervention');
    closeIntervention(S(), svc.hub, intervention, b.status ?? 'RESOLVED');
    return intervention;
  };
}

/** Closes an intervention and tells the open windows. */
export function closeIntervention(state, hub, intervention, status = 'RESOLVED', now = Date.now()) {
  if (intervention.status !== 'OPEN') return false;
  intervention.status = status;
  intervention.resolvedAt = new Date(now).toISOString();
  hub.emit('dispatch.intervention.updated', { interventionId: intervention.id, status }, { organizationId: intervention.centerId });
  return true;
}

/** One step of the demo day: interventions whose situation is over are closed. */
export function interventionTick(state, hub, now = Date.now()) {
  for (const i of state.interventions) {
    if (i.status !== 'OPEN' || i.id.startsWith('automatic-dispatch-excluded:')) continue;
    const age = now - Date.parse(i.detectedAt);
    if (i.kind === 'DELIVERY_SLA_RISK' && i.orderId) {
      // The package left the restaurant (the demo's day runs fast: give the staff a few
      // minutes to see it first).
      const order = state.orders.find((o) => o.id === i.orderId);
      const over = !order || order.status !== 'AT_PICKUP' || !ACTIVE_STATUSES.has(order.status);
      if (over && age > 3 * 60000) closeIntervention(state, hub, i, 'RESOLVED', now);
    } else if (age > 45 * 60000) {
      closeIntervention(state, hub, i, 'RESOLVED', now);
    }
  }
}
