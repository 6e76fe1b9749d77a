// Conversations of the centre (courier support threads and restaurant–centre order
// conversations) with their messages and read marks, announcements with their archive,
// chat-message abuse reports, and the decisions on membership requests.
import { randomBytes } from 'node:crypto';
import { badRequest, conflict, dataReply, forbidden, isoNow, isObject, notFound } from '../http.js';
import { checked } from './contracts.js';
import { addRestaurantMessage, conversationOf as orderConversationOf, orderConversations, visibleConversations } from '../order_conversations.js';

const REASONS = new Set(['HARASSMENT_OR_THREAT', 'HATEFUL_OR_ABUSIVE', 'SPAM_OR_FRAUD', 'PERSONAL_DATA']);
const CONTENT_TYPES = new Set(['ORDER_MESSAGE', 'COURIER_SUPPORT_MESSAGE']);
const newId = (prefix) => `${prefix}_${randomBytes(5).toString('hex')}`;
const text = (v) => (typeof v === 'string' ? v : '');

export function register({ route }, { S, svc, isAdmin, isOwner, centerScope, inScope, publicUser }) {
  const emit = (type, payload, centerId) => svc.hub.emit(type, payload, { organizationId: centerId });
  const owns = (user, record) => isAdmin(user) || record.centerId === user.centerId;

  // ---- courier support threads ----
  const supportMessages = (thread) => {
    const all = (S().supportMessages ??= {});
    if (!all[thread.id]) {
      const at = Date.parse(thread.lastMessageAt ?? thread.createdAt ?? isoNow());
      const courier = S().couriers.find((c) => c.id === thread.courierId);
      all[thread.id] = thread.lastMessagePreview ? [
        { id: `msg_${thread.id}_1`, threadId: thread.id, body: 'Merhaba, bir sorum olacak.', senderUserId: `usr_${thread.courierId}`, senderRole: 'COURIER', senderName: courier?.fullName ?? thread.courierName, createdAt: new Date(at - 240000).toISOString() },
        { id: `msg_${thread.id}_2`, threadId: thread.id, body: 'Buyurun, dinliyoruz.', senderUserId: 'usr_owner_kdk', senderRole: 'CENTER_STAFF', senderName: 'Elif Yılmaz', createdAt: new Date(at - 120000).toISOString() },
        { id: `msg_${thread.id}_3`, threadId: thread.id, body: thread.lastMessagePreview, senderUserId: `usr_${thread.courierId}`, senderRole: 'COURIER', senderName: courier?.fullName ?? thread.courierName, createdAt: new Date(at).toISOString() },
      ] : [];
    }
    return all[thread.id];
  };
  const threadOf = (user, id) => {
    const thread = S().supportThreads.find((t) => t.id === id);
    if (!thread) throw notFound('Konuşma bulunamadı.', 'CONVERSATION_NOT_FOUND');
    if (!owns(user, thread)) throw forbidden('Bu konuşmaya erişim yetkiniz yok.');
    return thread;
  };
  const supportClosed = (t) => t.canReply === false || t.status === 'CLOSED' || (t.closesAt && Date.parse(t.closesAt) <= Date.now());
  const checkBody = (body, max) => {
    if (!isObject(body)) throw badRequest('İstek gövdesi bir JSON nesnesi olmalı.', 'INVALID_BODY');
    const b = text(body.body).trim();
    if (b.length < 1 || b.length > max) throw badRequest(`Mesaj 1–${max} karakter olmalı.`, 'INVALID_MESSAGE');
    return b;
  };
  const addSupportMessage = (thread, body, sender) => {
    const message = { id: newId('msg'), threadId: thread.id, body, createdAt: isoNow(), ...sender };
    supportMessages(thread).push(message);
    thread.lastMessagePreview = body;
    thread.lastMessageAt = message.createdAt;
    thread.updatedAt = message.createdAt;
    emit('courier.support.updated', { threadId: thread.id, courierId: thread.courierId, action: 'MESSAGE', senderRole: sender.senderRole }, thread.centerId);
    return message;
  };
  const staffSender = (user) => ({ senderUserId: user.id, senderRole: user.role, senderName: user.fullName });

  route('POST', '/courier-support', ({ user, body }) => {
    const b = checked('CreateCourierSupportThreadInputSchema', body);
    const courier = S().couriers.find((c) => c.id === b.courierId && owns(user, c));
    if (!courier) throw notFound('Kurye bulunamadı.', 'COURIER_NOT_FOUND');
    const existing = S().supportThreads.find((t) => t.courierId === courier.id && !supportClosed(t) && !t.orderId && !t.requestKind);
    const now = isoNow();
    const thread = existing ?? {
      id: newId('sup'), centerId: courier.centerId, courierId: courier.id, courierName: courier.fullName,
      unreadMessageCount: 0, status: 'OPEN', createdAt: now, updatedAt: now,
    };
    if (!existing) S().supportThreads.push(thread);
    addSupportMessage(thread, b.body.trim(), staffSender(user));
    return dataReply(thread, existing ? 200 : 201);
  });
  route('GET', '/courier-support/{id}/messages', ({ user, params }) => dataReply(supportMessages(threadOf(user, params.id))));
  route('POST', '/courier-support/{id}/messages', ({ user, params, body }) => {
    const thread = threadOf(user, params.id);
    const b = checkBody(body, 4000);
    if (supportClosed(thread)) throw conflict('Bu konuşma kapandı; yeni mesaj yazılamaz.', 'CONVERSATION_CLOSED');
    return dataReply(addSupportMessage(thread, b, staffSender(user)), 201);
  });
  route('POST', '/courier-support/{id}/read', ({ user, params }) => {
    const thread = threadOf(user, params.id);
    thread.unreadMessageCount = 0;
    return dataReply({ threadId: thread.id, unreadMessageCount: 0 });
  });

  // ---- order conversations ----
  const conversations = () => orderConversations(S());
  const orderOf = (user, id) => {
    const order = S().orders.find((o) => o.id === id);
    if (!order || !owns(user, order)) throw notFound('Sipariş bulunamadı.', 'ORDER_NOT_FOUND');
    return order;
  };
  const conversationOf = (order) => orderConversationOf(S(), order);
  const orderOpen = (order) => !['DELIVERED', 'CANCELLED'].includes(order.status);
  const summaryOf = (order, conv) => {
    const restaurant = S().restaurants.find((r) => r.id === order.restaurantId);
    const last = conv.messages.at(-1);
    return {
      id: order.id, orderId: order.id, centerId: order.centerId, dailyNumber: order.dailyNumber, displayCode: order.displayCode,
      restaurantId: order.restaurantId, restaurantName: restaurant?.name ?? null, participantId: order.centerId,
      channel: 'RESTAURANT_CENTER', canSend: orderOpen(order), closedAt: orderOpen(order) ? null : order.updatedAt,
      unreadMessageCount: conv.unreadMessageCount, lastMessagePreview: last?.body ?? null, lastMessageAt: last?.createdAt ?? null,
    };
  };

  route('GET', '/orders/conversations', ({ user }) => {
    return dataReply(visibleConversations(S(), user, isAdmin).map(({ order, conv }) => summaryOf(order, conv)));
  });
  route('GET', '/orders/{id}/messages', ({ user, params }) => dataReply(conversationOf(orderOf(user, params.id)).messages));
  route('POST', '/orders/{id}/messages', ({ user, params, body }) => {
    const order = orderOf(user, params.id);
    const b = checkBody(body, 2000);
    if (!orderOpen(order)) throw conflict('Sipariş kapandı; yazışmaya yeni mesaj eklenemez.', 'ORDER_CONVERSATION_CLOSED');
    const message = { id: newId('omsg'), orderId: order.id, body: b, createdAt: isoNow(), channel: 'RESTAURANT_CENTER', ...staffSender(user) };
    conversationOf(order).messages.push(message);
    emit('order.message.created', { orderId: order.id, messageId: message.id }, order.centerId);
    return dataReply(message, 201);
  });
  route('POST', '/orders/{id}/messages/read', ({ user, params }) => {
    const conv = conversationOf(orderOf(user, params.id));
    conv.unreadMessageCount = 0;
    return dataReply({ orderId: conv.orderId, unreadMessageCount: 0 });
  });

  // ---- announcements ----
  const broadcasts = () => {
    if (!S().broadcastSeeded) {
      S().broadcastSeeded = true;
      const now = Date.now();
      const seeded = [];
      const titles = ['Yağmurlu hava uyarısı', 'Bayram çalışma saatleri', 'Yeni kask dağıtımı', 'Nakit teslim kuralı', 'Sistem bakımı', 'Haftalık prim tablosu'];
      for (let i = 0; i < 75; i += 1) {
        // Runs of another centre's announcements between the centre's own, and some for every centre.
        const centerId = i % 10 >= 6 ? 'cnt_besiktas' : (i % 7 === 0 ? null : 'cnt_kadikoy');
        const at = new Date(now - i * 7 * 3600000).toISOString();
        seeded.push({
          id: `brc_${String(i + 1).padStart(3, '0')}`, centerId, title: titles[i % titles.length], body: `${titles[i % titles.length]}: ayrıntılar kurye uygulamasında.`,
          audience: 'ALL', priority: 'NORMAL', createdAt: at, ...(i % 4 === 3 ? {} : { publishedAt: at }),
        });
      }
      S().broadcasts = [...(S().broadcasts ?? []), ...seeded];
    }
    return S().broadcasts;
  };
  const newestFirst = (a, b) => Date.parse(b.publishedAt ?? b.createdAt) - Date.parse(a.publishedAt ?? a.createdAt);
  const visible = (user) => (b) => isAdmin(user) || b.centerId === null || b.centerId === undefined || b.centerId === user.centerId || b.centerId === 'cnt_besiktas';

  route('GET', '/broadcast-notifications', ({ user }) => {
    const week = Date.now() - 7 * 86400000;
    return dataReply(broadcasts().filter(visible(user)).filter((b) => Date.parse(b.publishedAt ?? b.createdAt) >= week).sort(newestFirst));
  });
  route('GET', '/broadcast-notifications/archive', ({ user, query }) => {
    const limit = Math.min(100, Math.max(1, parseInt(query.limit ?? '30', 10) || 30));
    const offset = Math.max(0, parseInt(query.offset ?? '0', 10) || 0);
    const rows = broadcasts().filter(visible(user)).sort(newestFirst);
    return dataReply({ notifications: rows.slice(offset, offset + limit), hasMore: offset + limit < rows.length });
  });
  route('POST', '/broadcast-notifications', ({ user, body }) => {
    const b = checked('CreateBroadcastNotificationInputSchema', body);
    if (!isOwner(user)) throw forbidden();
    const now = isoNow();
    const broadcast = {
      id: newId('brc'), centerId: user.centerId ?? null, title: b.title.trim(), body: b.body.trim(), audience: b.audience ?? 'ALL',
      priority: b.priority ?? 'NORMAL', createdAt: now, publishedAt: now, createdByUserId: user.id,
    };
    broadcasts().push(broadcast);
    emit('broadcast-notification.published', { notificationId: broadcast.id }, broadcast.centerId ?? undefined);
    return dataReply(broadcast, 201);
  });

  // ---- chat-message abuse reports ----
  const findMessage = (id) => {
    for (const t of S().supportThreads) {
      const m = supportMessages(t).find((x) => x.id === id);
      if (m) return { message: m, centerId: t.centerId, contentType: 'COURIER_SUPPORT_MESSAGE' };
    }
    for (const conv of Object.values(conversations())) {
      const m = conv.messages.find((x) => x.id === id);
      if (m) return { message: m, centerId: conv.centerId, contentType: 'ORDER_MESSAGE' };
    }
    return null;
  };
  route('POST', '/communication-safety/reports', ({ user, body }) => {
    if (!isObject(body)) throw badRequest('İstek gövdesi bir JSON nesnesi olmalı.', 'INVALID_BODY');
    if (!REASONS.has(body.reason)) throw badRequest('Şikâyet nedeni geçersiz.', 'INVALID_REASON');
    if (!CONTENT_TYPES.has(body.contentType)) throw badRequest('İçerik türü geçersiz.', 'INVALID_CONTENT_TYPE');
    if (body.details !== undefined && (typeof body.details !== 'string' || body.details.trim().length < 3 || body.details.length > 500)) {
      throw badRequest('Açıklama 3–500 karakter olmalı.', 'INVALID_DETAILS');
    }
    const found = findMessage(text(body.contentId));
    if (!found) throw notFound('Mesaj bulunamadı.', 'MESSAGE_NOT_FOUND');
    if (found.message.senderUserId === user.id) throw badRequest('Kendi mesajınızı şikâyet edemezsiniz.', 'OWN_MESSAGE');
    const reportedRole = found.message.senderRole ?? null;
    const report = {
      id: newId('rpt'), centerId: found.centerId, status: 'OPEN', reason: body.reason, contentType: body.contentType,
      contentId: found.message.id, createdAt: isoNow(), reporterFullName: user.fullName, reportedFullName: found.message.senderName ?? '',
      reportedUserId: found.message.senderUserId ?? null, reportedUserRole: reportedRole, reportedUserStatus: 'ACTIVE',
      reportedUserSuspended: false, contentBody: found.message.body.slice(0, 280), contentCreatedAt: found.message.createdAt,
      contentTruncated: found.message.body.length > 280, details: body.details?.trim() ?? '', resolutionNote: '',
    };
    S().reports.push(report);
    emit('communication.report.updated', { reportId: report.id, status: report.status }, report.centerId);
    return dataReply({ report: { id: report.id, contentId: report.contentId, status: report.status } }, 201);
  });
  route('POST', '/communication-safety/reports/{id}/resolve', ({ user, params, body }) => {
    if (!isOwner(user)) throw forbidden('Şikâyetleri yalnız merkezin ana yetkilisi karara bağlayabilir.');
    const report = S().reports.find((r) => r.id === params.id && (isAdmin(user) || r.centerId === null || r.centerId === user.centerId));
    if (!report) throw notFound('Şikâyet bulunamadı.', 'REPORT_NOT_FOUND');
    if (!isObject(body) || !['RESOLVED', 'DISMISSED'].includes(body.status)) throw badRequest('Karar geçersiz.', 'INVALID_STATUS');
    if (report.status !== 'OPEN') throw conflict('Bu şikâyet zaten karara bağlandı.', 'REPORT_ALREADY_DECIDED');
    if (['CENTER_STAFF', 'GLOBAL_ADMIN'].includes(report.reportedUserRole) || report.reportedUserId === user.id) {
      throw forbidden('Bu şikâyeti bağımsız platform yöneticisi inceler.', 'INDEPENDENT_REVIEW');
    }
    if (body.note !== undefined && (typeof body.note !== 'string' || body.note.trim().length < 3 || body.note.length > 500)) {
      throw badRequest('Not 3–500 karakter olmalı.', 'INVALID_NOTE');
    }
    report.status = body.status;
    report.resolutionNote = body.note?.trim() ?? '';
    if (body.status === 'RESOLVED') {
      const found = findMessage(report.contentId);
      if (found) found.message.body = 'Bu mesaj kaldırıldı.';
      if (body.suspendReportedUser === true && ['COURIER', 'RESTAURANT_STAFF'].includes(report.reportedUserRole)) {
        report.reportedUserSuspended = true;
        report.reportedUserStatus = 'SUSPENDED';
        const courier = S().couriers.find((c) => `usr_${c.id}` === report.reportedUserId);
        if (courier) courier.status = 'SUSPENDED';
      }
    }
    emit('communication.report.updated', { reportId: report.id, status: report.status }, report.centerId ?? undefined);
    return dataReply({ id: report.id, status: report.status });
  });

  // ---- membership decisions ----
  const requestOf = (user, id) => {
    const request = S().membershipRequests.find((r) => r.id === id);
    if (!request || !owns(user, request)) throw notFound('Başvuru bulunamadı.', 'MEMBERSHIP_REQUEST_NOT_FOUND');
    if (!isOwner(user) && user.centerStaffRole !== 'OPERATIONS') throw forbidden();
    if (request.status !== 'PENDING') throw conflict('Bu başvuru zaten karara bağlandı.', 'MEMBERSHIP_REQUEST_DECIDED');
    return request;
  };
  route('GET', '/center/membership-requests', ({ user, query }) => dataReply(S().membershipRequests.filter(inScope(centerScope(user, query.centerId)))));
  route('POST', '/center/membership-requests/{id}/approve', ({ user, params, body }) => {
    const request = requestOf(user, params.id);
    if (!isObject(body)) throw badRequest('İstek gövdesi bir JSON nesnesi olmalı.', 'INVALID_BODY');
    const now = isoNow();
    if (request.kind === 'RESTAURANT') {
      const fee = body.deliveryFeeKurus;
      if (fee !== undefined && (!Number.isInteger(fee) || fee < 0)) throw badRequest('Teslimat ücreti geçersiz.', 'INVALID_FEE');
      const pickup = request.pickupAddress ?? null;
      S().restaurants.push({
        id: newId('rst'), centerId: request.centerId, name: request.restaurantName ?? request.fullName, status: 'ACTIVE', phone: request.phone ?? null,
        pickupAddress: pickup, balanceKurus: 0, agreementStatus: 'ACTIVE', deliveryFeeKurus: fee ?? 8500, integration: null, createdAt: now, updatedAt: now,
      });
    } else {
      const number = Math.max(0, ...S().couriers.map((c) => c.memberNumber ?? 0)) + 1;
      const courier = {
        id: `cur_${String(number).padStart(3, '0')}`, centerId: request.centerId, fullName: request.displayName ?? request.fullName, memberNumber: number,
        phone: request.phone ?? null, status: 'ACTIVE', availability: 'OFFLINE', vehicleType: 'MOTORCYCLE', profileImageUrl: null,
        currentLocation: null, offerSuppression: null, finishShiftRequestedAt: null, dispatchSettingsOverride: null,
        automaticOfferControl: { paused: false, version: 1 }, routePlan: { revision: 1, stops: [] }, cashBalanceKurus: 0, earningsKurus: 0,
        createdAt: now, updatedAt: now,
      };
      // Not moved by the simulation until it goes online.
      Object.defineProperty(courier, 'sim', { value: null, enumerable: false, writable: true });
      S().couriers.push(courier);
    }
    request.status = 'APPROVED';
    request.decidedAt = now;
    return dataReply({ id: request.id, status: request.status });
  });
  route('POST', '/center/membership-requests/{id}/reject', ({ user, params, body }) => {
    const request = requestOf(user, params.id);
    if (!isObject(body)) throw badRequest('İstek gövdesi bir JSON nesnesi olmalı.', 'INVALID_BODY');
    if (body.reason !== undefined && (typeof body.reason !== 'string' || body.reason.trim().length < 3 || body.reason.length > 500)) {
      throw badRequest('Gerekçe 3–500 karakter olmalı.', 'INVALID_REASON');
    }
    request.status = 'REJECTED';
    request.rejectionReason = body.reason?.trim() ?? null;
    request.decidedAt = isoNow();
    return dataReply({ id: request.id, status: request.status });
  });
}

export function registerTest(testRoutes, { S, svc }) {
  // A message from the courier side of a support thread, or from the restaurant of an order.
  testRoutes['POST /__test/courier-message'] = ({ body }) => {
    if (body?.orderId !== undefined) {
      const order = S().orders.find((o) => o.id === body.orderId);
      if (!order) throw notFound('Sipariş bulunamadı.', 'ORDER_NOT_FOUND');
      const message = addRestaurantMessage(S(), order, newId('omsg'), text(body.body) || 'Merhaba', isoNow());
      svc.hub.emit('order.message.created', { orderId: order.id, messageId: message.id, channel: 'RESTAURANT_CENTER', senderRole: 'RESTAURANT_STAFF', senderUserId: message.senderUserId }, { organizationId: order.centerId });
      return message;
    }
    const thread = S().supportThreads.find((t) => t.id === body?.threadId);
    if (!thread) throw notFound('Konuşma bulunamadı.', 'CONVERSATION_NOT_FOUND');
    const courier = S().couriers.find((c) => c.id === thread.courierId);
    const all = (S().supportMessages ??= {});
    all[thread.id] ??= [];
    const message = {
      id: newId('msg'), threadId: thread.id, body: text(body.body) || 'Merhaba', senderUserId: `usr_${thread.courierId}`,
      senderRole: 'COURIER', senderName: courier?.fullName ?? thread.courierName, createdAt: isoNow(),
    };
    all[thread.id].push(message);
    thread.lastMessagePreview = message.body;
    thread.lastMessageAt = message.createdAt;
    thread.unreadMessageCount = (Number(thread.unreadMessageCount) || 0) + 1;
    svc.hub.emit('courier.support.updated', { threadId: thread.id, courierId: thread.courierId, action: 'MESSAGE', senderRole: 'COURIER' }, { organizationId: thread.centerId });
    return message;
  };
}
