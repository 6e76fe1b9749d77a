// The signed-in user's own account: the deletion request.
import { badRequest, dataReply, isoNow } from '../http.js';

export function register({ route }, { svc, S, requireObject }) {
  route('POST', '/account/deletion-requests', ({ user, body }) => {
    requireObject(body);
    if (body.confirmed !== true) throw badRequest('Silme talebini onaylamanız gerekiyor.', 'CONFIRMATION_REQUIRED');
    const existing = S().deletionRequests.find((d) => d.userId === user.id && d.status === 'PENDING');
    if (existing) return dataReply(existing);
    const now = Date.now();
    const request = { id: `del_${S().deletionRequests.length + 1}`, userId: user.id, status: 'PENDING', requestedAt: isoNow(now), dueAt: isoNow(now + 30 * 86400000) };
    S().deletionRequests.push(request);
    svc.hub.emit('center.account.deletion-requested', { requestId: request.id, userId: user.id, fullName: user.fullName, dueAt: request.dueAt, actorUserId: user.id }, { organizationId: user.centerId ?? undefined });
    return dataReply(request, 201);
  });
}
