// Orders: the paged lists, the unread conversation count and one order.
// The unread summary is registered before /orders/{id} so that it is not read as an id.
import { ACTIVE_STATUSES } from '../seed.js';
import { badRequest, notFound, dataReply } from '../http.js';

export function register({ route }, { S, isAdmin, centerScope, inScope }) {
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
}
