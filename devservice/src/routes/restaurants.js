// The restaurants of a centre.
import { dataReply } from '../http.js';

export function register({ route }, { S, centerScope, inScope }) {
  route('GET', '/restaurants', ({ user, query }) => dataReply(S().restaurants.filter(inScope(centerScope(user, query.centerId)))));
}
