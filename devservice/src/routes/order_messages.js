// The order's conversation between the restaurant and the centre (channel
// "RESTAURANT_CENTER"): read with the channel and the centre as participant, a message
// sent with the participant the sender expects, and the thread marked read up to a
// message. A delivered or cancelled order's thread is closed for writing.
import { badRequest, conflict, dataReply, isObject } from '../http.js';

const CHANNEL = 'RESTAURANT_CENTER';
const CLOSED = new Set(['DELIVERED', 'CANCELLED']);

export function registerOrderMessages(route, { svc, S, orderOf }) {
  const threadOf = (order) => {
    const all = (S().orderMessages ??= {});
    if (!all[order.id]) {
      // The restaurant's first word on the order, a minute after it was made.
      const at = new Date(Date.parse(order.createdAt ?? new Date().toISOString()) + 60000).toISOString();
      all[order.id] = [{
        id: `${order.id}:m1`, orderId: order.id, channel: CHANNEL, senderRole: 'RESTAURANT_STAFF',
        senderName: order.restaurantName ?? 'Restoran', body: 'Sipariş hazırlanıyor, birkaç dakikaya hazır olur.',
        createdAt: at, readAt: null,
      }];
    }
    return all[order.id];
  };
  const checkChannel = (channel) => {
    if (channel !== CHANNEL) throw badRequest('Kanal geçersiz.', 'INVALID_CHANNEL');
  };

  route('GET', '/orders/{id}/messages', ({ user, params, query }) => {
    const order = orderOf(user, params.id);
    if (query.channel !== undefined) checkChannel(query.channel);
    if (query.participantId !== undefined && query.participantId !== order.centerId) {
      throw conflict('Bu görüşmenin katılımcısı değişti.', 'PARTICIPANT_MISMATCH');
    }
    return dataReply({ items: threadOf(order), channel: CHANNEL, participantId: order.centerId, open: !CLOSED.has(order.status) });
  });

  route('POST', '/orders/{id}/messages', ({ user, params, body }) => {
    const order = orderOf(user, params.id);
    if (!isObject(body)) throw badRequest('İstek gövdesi bir JSON nesnesi olmalı.', 'INVALID_BODY');
    checkChannel(body.channel);
    const text = typeof body.body === 'string' ? body.body.trim() : '';
    if (text.length < 1 || text.length > 2000) throw badRequest('Mesaj 1 ile 2000 karakter arasında olmalı.', 'VALIDATION_FAILED');
    if (body.expectedParticipantId !== order.centerId) throw conflict('Bu görüşmenin katılımcısı değişti.', 'PARTICIPANT_MISMATCH');
    if (CLOSED.has(order.status)) throw conflict('Sipariş kapandığı için mesaj gönderilemez.', 'CONVERSATION_CLOSED');
    const thread = threadOf(order);
    const message = {
      id: `${order.id}:m${thread.length + 1}`, orderId: order.id, channel: CHANNEL, senderRole: 'CENTER_STAFF',
      senderName: user.fullName ?? 'Merkez', body: text, createdAt: new Date().toISOString(), readAt: null,
    };
    thread.push(message);
    svc.hub.emit('order.message.created', { orderId: order.id, messageId: message.id, channel: CHANNEL, senderRole: 'CENTER_STAFF', senderUserId: user.id },
      { organizationId: order.centerId });
    return dataReply(message, 201);
  });

  route('POST', '/orders/{id}/messages/read', ({ user, params, body }) => {
    const order = orderOf(user, params.id);
    if (!isObject(body)) throw badRequest('İstek gövdesi bir JSON nesnesi olmalı.', 'INVALID_BODY');
    checkChannel(body.channel);
    const thread = threadOf(order);
    const upTo = thread.findIndex((m) => m.id === body.throughMessageId);
    if (upTo < 0) throw badRequest('Mesaj bulunamadı.', 'MESSAGE_NOT_FOUND');
    const now = new Date().toISOString();
    for (const m of thread.slice(0, upTo + 1)) if (m.senderRole !== 'CENTER_STAFF' && !m.readAt) m.readAt = now;
    return dataReply({ unreadMessageCount: thread.filter((m) => m.senderRole !== 'CENTER_STAFF' && !m.readAt).length });
  });
}
