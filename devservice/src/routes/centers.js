// The centres a user may see, a centre's operations set-up and its membership requests.
import { dataReply } from '../http.js';

export function register({ route }, { S, isAdmin, centerScope, inScope, centerOf }) {
  route('GET', '/centers', ({ user }) => dataReply(S().centers.filter((c) => isAdmin(user) || c.id === user.centerId)));
  route('GET', '/centers/{id}', ({ user, params }) => dataReply(centerOf(user, params.id)));
  route('GET', '/centers/{id}/operations-setup', ({ user, params }) => {
    const c = centerOf(user, params.id);
    return dataReply({ centerId: c.id, status: c.operationsSetupStatus, updatedAt: c.updatedAt });
  });
  route('GET', '/center/membership-requests', ({ user, query }) => dataReply(S().membershipRequests.filter(inScope(centerScope(user, query.centerId)))));
}
