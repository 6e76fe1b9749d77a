// Orders: the paged lists, the unread conversation count, one order, the couriers'
// arrival times and the order commands of the centre (assignment by hand, one order or a
// bundle, reassignment, unassignment, cancel, reopen, the courier pool). Every command
// raises the order's version, stamps updatedAt and tells the centre through
// "order.status.updated"; a stale version gets ORDER_VERSION_CONFLICT.
// The unread summary, the arrivals and the commands are registered before /orders/{id}
// so that their names are not read as ids.
import { ACTIVE_STATUSES } from '../seed.js';
import { ApiError, badRequest, conflict, notFound, dataReply, isObject } from '../http.js';
import { distanceMeters } from '../geo.js';
import { unreadFor } from '../order_conversations.js';
import { registerDetail } from './order_detail.js';
import { WAITING, HELD, BEFORE_PICKUP, ACTIVE_RETURN, collects, planStops, dropFromPlan } from '../dispatch_rules.js';

const COURIER_SPEED = 6.5; // metres per second through the city

const versionConflict = () => new ApiError(409, 'Conflict', 'ORDER_VERSION_CONFLICT');

export function register({ route }, { svc, S, isAdmin, centerScope, inScope, requireObject }) {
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
      // The code, the courier and the customer (name or phone) are searched.
      const courierName = (o) => S().couriers.find((c) => c.id === o.activeCourierId)?.fullName;
      rows = rows.filter((o) => [o.displayCode, o.dailyNumber, o.restaurantName, o.dropoff?.fullText, o.customer?.fullName, o.customer?.phone, courierName(o)].some((t) => String(t ?? '').toLocaleLowerCase('tr').includes(q)));
    }
    const finished = (o) => o.deliveredAt ?? o.cancelledAt ?? '';
    // The creation window: from included, to included (callers send its last millisecond).
    if (query.from) rows = rows.filter((o) => (o.createdAt ?? '') >= query.from);
    if (query.to) rows = rows.filter((o) => (o.createdAt ?? '') !== '' && o.createdAt <= query.to);
    if (query.completedFrom) rows = rows.filter((o) => finished(o) >= query.completedFrom);
    if (query.completedTo) rows = rows.filter((o) => finished(o) !== '' && finished(o) < query.completedTo);
    rows = [...rows].sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));
    const limit = Math.min(200, Math.max(1, parseInt(query.limit ?? '50', 10) || 50));
    const offset = Math.max(0, parseInt(query.offset ?? '0', 10) || 0);
    return dataReply({ items: rows.slice(offset, offset + limit), total: rows.length, limit, offset });
  });
  route('GET', '/orders/conversations/unread-summary', ({ user }) => {
    return dataReply({ unreadMessageCount: unreadFor(S(), user, isAdmin) });
  });
  const owns = (user, record) => isAdmin(user) || record.centerId === user.centerId || record.fulfillingCenterId === user.centerId;
  const orderOf = (user, id) => {
    const order = S().orders.find((o) => o.id === id);
    if (!order || !owns(user, order)) throw notFound('Sipariş bulunamadı.', 'ORDER_NOT_FOUND');
    return order;
  };
  const courierOf = (user, id) => {
    const courier = S().couriers.find((c) => c.id === id);
    if (!courier || !owns(user, courier)) throw notFound('Kurye bulunamadı.', 'COURIER_NOT_FOUND');
    return courier;
  };
  const expectVersion = (order, expected) => {
    if (!Number.isInteger(expected)) throw badRequest('Sipariş sürümü gönderilmeli.', 'VALIDATION_FAILED');
    if (expected !== order.version) throw versionConflict();
  };

  function changed(order, user, previousStatus) {
    order.version += 1;
    order.updatedAt = new Date().toISOString();
    svc.hub.emit('order.status.updated', {
      orderId: order.id, displayCode: order.displayCode, status: order.status, previousStatus, version: order.version,
      courierId: order.activeCourierId, notificationKind: 'NONE', notifyCenter: false, actorUserId: user.id,
    }, { organizationId: order.centerId });
  }

  /** The checks of an assignment by hand; throws the first refusal. */
  function checkAssignable(user, courier, orders, body) {
    if (courier.status !== 'ACTIVE') throw conflict('Kurye aktif değil.', 'COURIER_NOT_ACTIVE');
    if (courier.finishShiftRequestedAt) throw conflict('Kurye mesaisini bitiriyor; yeni görev alamaz.', 'COURIER_FINISHING_SHIFT');
    for (const order of orders) {
      if (!WAITING.has(order.status) || order.activeCourierId) throw conflict('Sipariş artık elle atanamaz.', 'ORDER_NOT_ASSIGNABLE');
      if (ACTIVE_RETURN.has(order.returnFlow?.status)) throw conflict('İade süren sipariş atanamaz.', 'ORDER_NOT_ASSIGNABLE');
      if ((order.fulfillingCenterId ?? order.centerId) !== courier.centerId) throw conflict('Kurye bu merkezin siparişini alamaz.', 'COURIER_CENTER_MISMATCH');
    }
    if (body.overrideCollectionMethodRestriction !== true) {
      const refused = orders.find((o) => !collects(S(), courier, o.collectionMethod));
      if (refused) {
        throw new ApiError(422, 'Kuryenin tahsilat ayarı bu siparişin ödeme yöntemini kabul etmiyor.', 'COURIER_COLLECTION_METHOD_NOT_ALLOWED');
      }
    }
  }

  function assignTo(user, courier, orders, stops) {
    const at = new Date().toISOString();
    for (const order of orders) {
      const previous = order.status;
      order.status = 'ASSIGNED';
      order.activeCourierId = courier.id;
      order.courierAssignedAt = at;
      order.courierPoolPublishedAt = null;
      order.automaticHoldUntil = null;
      if (order.sim) order.sim.stageTicks = 0;
      changed(order, user, previous);
    }
    if (stops) courier.routePlan = { revision: (courier.routePlan?.revision ?? 0) + 1, stops };
  }

  function routeStopsOf(body, courier, orders) {
    if (body.routeStops === undefined || body.routeStops === null) return null;
    return planStops(S(), body.routeStops, courier, orders);
  }

  route('GET', '/orders/courier-arrivals', ({ user, query }) => {
    const center = centerScope(user, query.centerId);
    const now = Date.now();
    const rows = [];
    for (const order of S().orders) {
      if (center !== null && order.centerId !== center && order.fulfillingCenterId !== center) continue;
      if (!order.activeCourierId || !HELD.has(order.status)) continue;
      const courier = S().couriers.find((c) => c.id === order.activeCourierId);
      const at = courier?.currentLocation;
      if (!at) continue;
      const toRestaurant = BEFORE_PICKUP.has(order.status);
      const pickup = order.pickup.point;
      const dropoff = order.dropoff.point;
      const toPickup = distanceMeters(at.latitude, at.longitude, pickup.latitude, pickup.longitude);
      const pickupToDropoff = order.routeDistanceMeters ?? distanceMeters(pickup.latitude, pickup.longitude, dropoff.latitude, dropoff.longitude);
      const toDropoff = toRestaurant ? toPickup + pickupToDropoff : distanceMeters(at.latitude, at.longitude, dropoff.latitude, dropoff.longitude);
      const arrived = order.status === 'AT_PICKUP';
      rows.push({
        orderId: order.id, courierId: courier.id, target: toRestaurant ? 'RESTAURANT' : 'CUSTOMER',
        status: arrived ? 'ARRIVED' : 'AVAILABLE',
        etaAt: new Date(now + (arrived ? 0 : Math.round((toRestaurant ? toPickup : toDropoff) / COURIER_SPEED) * 1000)).toISOString(),
        distanceMeters: Math.round(arrived ? 0 : toRestaurant ? toPickup : toDropoff),
        deliveryEtaAt: new Date(now + Math.round(toDropoff / COURIER_SPEED + (toRestaurant ? 240 : 60)) * 1000).toISOString(),
      });
    }
    return dataReply(rows);
  });


  route('POST', '/orders/{id}/force-assign', ({ user, params, body }) => {
    requireObject(body);
    const order = orderOf(user, params.id);
    if (typeof body.courierId !== 'string' || body.courierId === '') throw badRequest('Kurye seçilmeli.', 'VALIDATION_FAILED');
    const courier = courierOf(user, body.courierId);
    expectVersion(order, body.expectedOrderVersion);
    checkAssignable(user, courier, [order], body);
    assignTo(user, courier, [order], routeStopsOf(body, courier, [order]));
    return dataReply(order);
  });

  route('POST', '/orders/bundle-force-assign', ({ user, body }) => {
    requireObject(body);
    const ids = body.orderIds;
    if (!Array.isArray(ids) || ids.length < 2 || ids.length > 50 || ids.some((id) => typeof id !== 'string') || new Set(ids).size !== ids.length) {
      throw badRequest('Paket listesi 2 ile 50 farklı sipariş içermeli.', 'VALIDATION_FAILED');
    }
    if (!isObject(body.orderVersions)) throw badRequest('Sipariş sürümleri gönderilmeli.', 'VALIDATION_FAILED');
    if (typeof body.courierId !== 'string' || body.courierId === '') throw badRequest('Kurye seçilmeli.', 'VALIDATION_FAILED');
    const orders = ids.map((id) => orderOf(user, id));
    const courier = courierOf(user, body.courierId);
    for (const order of orders) expectVersion(order, body.orderVersions[order.id]);
    const groups = orders.map((o) => o.splitGroupId).filter(Boolean);
    if (new Set(groups).size !== groups.length) throw conflict('Bölünmüş paketler farklı kuryelere atanmalı.', 'SPLIT_GROUP_CONFLICT');
    checkAssignable(user, courier, orders, body);
    assignTo(user, courier, orders, routeStopsOf(body, courier, orders));
    return dataReply({ orders });
  });

  route('POST', '/orders/{id}/reassign-courier', ({ user, params, body }) => {
    requireObject(body);
    const order = orderOf(user, params.id);
    if (typeof body.targetCourierId !== 'string' || body.targetCourierId === '') throw badRequest('Kurye seçilmeli.', 'VALIDATION_FAILED');
    const courier = courierOf(user, body.targetCourierId);
    expectVersion(order, body.expectedOrderVersion);
    if (!order.activeCourierId || !BEFORE_PICKUP.has(order.status) || order.pickedUpAt) {
      throw conflict('Paket alındıktan sonra kurye değiştirilemez.', 'COURIER_CHANGE_NOT_ALLOWED');
    }
    if (courier.id === order.activeCourierId) throw conflict('Sipariş zaten bu kuryede.', 'SAME_COURIER');
    if (courier.status !== 'ACTIVE') throw conflict('Kurye aktif değil.', 'COURIER_NOT_ACTIVE');
    dropFromPlan(S(), order.activeCourierId, order.id);
    const previous = order.status;
    order.activeCourierId = courier.id;
    order.courierAssignedAt = new Date().toISOString();
    order.status = 'ASSIGNED';
    changed(order, user, previous);
    return dataReply(order);
  });

  route('POST', '/orders/{id}/unassign-courier', ({ user, params, body }) => {
    requireObject(body);
    const order = orderOf(user, params.id);
    expectVersion(order, body.expectedOrderVersion);
    if (!order.activeCourierId || !HELD.has(order.status)) throw conflict('Siparişin kuryesi yok.', 'ORDER_NOT_ASSIGNED');
    const hold = Number.isInteger(body.automaticHoldMinutes) ? Math.min(120, Math.max(0, body.automaticHoldMinutes)) : 0;
    dropFromPlan(S(), order.activeCourierId, order.id);
    const previous = order.status;
    order.lastCourierRelease = { by: 'CENTER', reason: typeof body.reason === 'string' ? body.reason : null, courierId: order.activeCourierId, at: new Date().toISOString() };
    order.activeCourierId = null;
    order.courierAssignedAt = null;
    order.pickedUpAt = null;
    order.status = 'CREATED';
    order.automaticHoldUntil = hold ? new Date(Date.now() + hold * 60000).toISOString() : null;
    changed(order, user, previous);
    return dataReply(order);
  });

  route('POST', '/orders/{id}/cancel', ({ user, params, body }) => {
    requireObject(body);
    const order = orderOf(user, params.id);
    expectVersion(order, body.expectedVersion);
    if (!ACTIVE_STATUSES.has(order.status) || order.marketplaceFulfillment === 'RESTAURANT_SELF') {
      throw conflict('Tamamlanmış sipariş iptal edilemez.', 'ORDER_NOT_CANCELLABLE');
    }
    if (body.courierPayKurus !== undefined && (!Number.isInteger(body.courierPayKurus) || body.courierPayKurus < 0)) {
      throw badRequest('Kurye ödemesi geçersiz.', 'VALIDATION_FAILED');
    }
    if (order.activeCourierId) dropFromPlan(S(), order.activeCourierId, order.id);
    const previous = order.status;
    const at = new Date().toISOString();
    order.status = 'CANCELLED';
    order.cancelledAt = at;
    order.courierWorkEndedAt = order.activeCourierId ? at : null;
    order.cancellationReason = typeof body.reason === 'string' ? body.reason.trim() || null : null;
    order.courierPoolPublishedAt = null;
    changed(order, user, previous);
    return dataReply(order);
  });

  route('POST', '/orders/{id}/reopen', ({ user, params, body }) => {
    requireObject(body);
    const order = orderOf(user, params.id);
    expectVersion(order, body.expectedVersion);
    const cancelled = order.status === 'CANCELLED' && !ACTIVE_RETURN.has(order.returnFlow?.status);
    const delivered = order.status === 'DELIVERED' && order.source === 'MANUAL' && !order.marketplaceProvider;
    if (!cancelled && !delivered) throw conflict('Bu sipariş yeniden açılamaz.', 'ORDER_NOT_REOPENABLE');
    const previous = order.status;
    Object.assign(order, {
      status: 'CREATED', activeCourierId: null, courierAssignedAt: null, pickedUpAt: null, deliveredAt: null, cancelledAt: null,
      courierWorkEndedAt: null, cancellationReason: null, preparedAt: order.preparedAt ?? null,
    });
    if (order.sim) order.sim.stageTicks = 0;
    changed(order, user, previous);
    return dataReply(order);
  });

  route('POST', '/orders/courier-pool', ({ user, body }) => {
    requireObject(body);
    if (!Array.isArray(body.orderIds) || body.orderIds.length === 0 || body.orderIds.some((id) => typeof id !== 'string')) {
      throw badRequest('Sipariş listesi gönderilmeli.', 'VALIDATION_FAILED');
    }
    if (typeof body.enabled !== 'boolean') throw badRequest('Havuz durumu gönderilmeli.', 'VALIDATION_FAILED');
    const orders = body.orderIds.map((id) => orderOf(user, id));
    for (const order of orders) {
      if (order.activeCourierId || !ACTIVE_STATUSES.has(order.status)) throw conflict('Kuryesi olan sipariş havuza eklenemez.', 'ORDER_NOT_POOLABLE');
      if (body.enabled && !order.courierPoolPublishedAt && !['CREATED', 'SCHEDULED'].includes(order.status)) {
        throw conflict('Sipariş havuza eklenemez.', 'ORDER_NOT_POOLABLE');
      }
    }
    const at = new Date().toISOString();
    for (const order of orders) {
      if (Boolean(order.courierPoolPublishedAt) === body.enabled) continue;
      order.courierPoolPublishedAt = body.enabled ? at : null;
      changed(order, user, order.status);
    }
    return dataReply({ orderIds: orders.map((o) => o.id), enabled: body.enabled });
  });

  registerDetail(route, { svc, S, orderOf, expectVersion, changed });

  route('GET', '/orders/{id}', ({ user, params }) => {
    const order = S().orders.find((o) => o.id === params.id);
    if (!order) throw notFound('Sipariş bulunamadı.', 'ORDER_NOT_FOUND');
    if (!isAdmin(user) && order.centerId !== user.centerId && order.fulfillingCenterId !== user.centerId) throw notFound('Sipariş bulunamadı.', 'ORDER_NOT_FOUND');
    return dataReply(order);
  });
}
