// Courier support threads and communication-safety reports.
import { forbidden, dataReply } from '../http.js';

export function register({ route }, { S, isAdmin, isOwner, centerScope, inScope }) {
  route('GET', '/communication-safety/reports', ({ user }) => {
    if (!isOwner(user)) throw forbidden();
    return dataReply(S().reports.filter((r) => isAdmin(user) || r.centerId === null || r.centerId === user.centerId));
  });
  route('GET', '/courier-support', ({ user, query }) => dataReply(S().supportThreads.filter(inScope(centerScope(user, query.centerId)))));
}
