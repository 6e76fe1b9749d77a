// The couriers of a centre.
import { dataReply } from '../http.js';

export function register({ route }, { S, centerScope, inScope }) {
  route('GET', '/couriers', ({ user, query }) => dataReply(S().couriers.filter(inScope(centerScope(user, query.centerId)))));
}
