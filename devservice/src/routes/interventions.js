// Dispatch interventions, newest first, paged by detection time.
import { dataReply } from '../http.js';

export function register({ route }, { S, centerScope, inScope }) {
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
}
