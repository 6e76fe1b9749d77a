// What the order detail reads and changes besides the order itself: the customer summary,
// the activity and offer history, the automatic dispatch decision, and the commands
// "package ready", the delivery pin and the drop-off address. Every change raises the
// order's version (ORDER_VERSION_CONFLICT when stale) and is written to the activity; a
// drop-off address change also recomputes the fee and the courier's earning and goes to
// the centre's change log (S().dropoffAddressChanges, newest last).
import { ACTIVE_STATUSES } from '../seed.js';
import { badRequest, conflict, notFound, dataReply, isObject } from '../http.js';
import { distanceMeters } from '../geo.js';
import { ACTIVE_RETURN } from '../dispatch_rules.js';

const COURIER_SPEED = 6.5;
// Timestamps the way the service writes them: UTC with milliseconds and "Z".
const iso = (ms) => new Date(ms).toISOString();
const RULES = ['H3_NEAREST', 'H3_GROUP', 'H3_LONGEST_IDLE', 'H3_AFTER_FREE', 'H3_ONLY_COURIER', 'H3_REASSIGNED'];

function activityOf(S, orderId) {
  const all = (S().orderActivity ??= {});
  return (all[orderId] ??= []);
}

/** The delivery fee and the courier's earning for a route of this length. */
export function pricesFor(routeMeters) {
  const fee = 4500 + Math.round(Math.max(0, routeMeters - 3000) / 1000 * 5) * 100;
  return { deliveryFeeKurus: fee, courierEarningKurus: 6500 + Math.round(routeMeters / 10) };
}

function validPoint(p) {
  return isObject(p) && typeof p.latitude === 'number' && typeof p.longitude === 'number' &&
    Number.isFinite(p.latitude) && Number.isFinite(p.longitude) && Math.abs(p.latitude) <= 90 && Math.abs(p.longitude) <= 180;
}

function composedText(c) {
  const parts = [];
  const t = (k) => (typeof c[k] === 'string' ? c[k].trim() : '');
  if (t('neighborhood')) parts.push(t('neighborhood'));
  if (t('street')) parts.push(t('street'));
  if (t('buildingName')) parts.push(t('buildingName'));
  if (t('buildingNumber')) parts.push(`No: ${t('buildingNumber')}`);
  if (t('apartmentNumber')) parts.push(`Daire: ${t('apartmentNumber')}`);
  if (t('additionalText')) parts.push(t('additionalText'));
  if (t('district') || t('province')) parts.push(`${t('district')}/${t('province')}`);
  return parts.join(', ');
}

/** The service's record of how the automatic dispatch chose the order's courier, or null. */
function decisionOf(S, order) {
  if (!order.activeCourierId || !order.courierAssignedAt) return null;
  const serial = Number(String(order.id).replace(/\D/g, '')) || 0;
  // Some orders were assigned by hand: they have no automatic decision.
  if (serial % 4 === 3) return null;
  const restaurant = S().restaurants.find((r) => r.id === order.restaurantId);
  const couriers = S().couriers.filter((c) => c.centerId === order.centerId);
  const chosen = couriers.find((c) => c.id === order.activeCourierId);
  const at = Date.parse(order.courierAssignedAt);
  const readyMs = Date.parse(order.readyAt ?? order.createdAt);
  const etaOf = (c) => {
    const p = c?.currentLocation;
    const r = restaurant?.pickupAddress?.point;
    if (!p || !r) return 600;
    return Math.round(distanceMeters(p.latitude, p.longitude, r.latitude, r.longitude) / COURIER_SPEED) + 60;
  };
  const readyIn = Math.round((readyMs - at) / 1000);
  const rule = RULES[serial % RULES.length];
  const chosenEta = Math.max(90, Math.min(etaOf(chosen), 1500));
  const others = couriers.filter((c) => c.id !== order.activeCourierId).slice(0, 3);
  const decision = {
    rule, action: serial % 5 === 0 ? 'OFFER_SEND' : 'ASSIGN', decidedAt: iso(at),
    readyInSeconds: readyIn, readyToleranceSeconds: 180,
    chosen: {
      courierId: order.activeCourierId, courierName: chosen?.fullName ?? 'Kurye',
      pickupEtaSeconds: chosenEta, onTime: chosenEta <= readyIn ? true : null,
      extraSeconds: 60 + (serial % 7) * 45, overflow: rule === 'H3_AFTER_FREE' ? serial % 2 : 0,
    },
    alternatives: others.slice(0, 2).map((c, i) => ({ courierId: c.id, courierName: c.fullName, pickupEtaSeconds: chosenEta + 120 + i * 150 })),
    rejected: others.slice(2).map((c) => ({ courierId: c.id, courierName: c.fullName, reason: 'Çantası dolu' })),
  };
  if (serial % 3 === 0) decision.zonePriority = { zoneName: order.dropoffArea?.neighborhood?.replace(/ Mahallesi$/, '') ?? 'Merkez' };
  const history = [];
  if (rule === 'H3_REASSIGNED') {
    const from = others[0];
    decision.move = { fromCourierId: from?.id ?? null, fromCourierName: from?.fullName ?? '', fromPickupEtaSeconds: chosenEta + 420, reason: serial % 2 ? 'LATE' : 'GAIN', choice: 'SOONEST', gainSeconds: 420 };
    history.push({ ...decision, rule: 'H3_NEAREST', decidedAt: iso(at - 240000), chosen: { courierName: from?.fullName ?? '', pickupEtaSeconds: chosenEta + 420 } });
    history.push(decision);
  } else {
    history.push(decision);
  }
  const operatorChanges = activityOf(S, order.id).filter((e) => e.operatorChange).map((e) => e.operatorChange);
  return { orderId: order.id, decision, history, operatorChanges };
}

function timeline(S, order) {
  const entries = [];
  const add = (at, type, title, extra = {}) => { if (at) entries.push({ id: `${order.id}:${type}:${at}`, type, title, status: order.status, occurredAt: at, ...extra }); };
  add(order.createdAt, 'ORDER_CREATED', 'Sipariş oluşturuldu');
  add(order.courierAssignedAt, 'COURIER_ASSIGNED', 'Kurye atandı');
  add(order.pickedUpAt, 'ORDER_PICKED_UP', 'Paket alındı');
  add(order.deliveredAt, 'ORDER_DELIVERED', 'Teslim edildi');
  add(order.cancelledAt, 'ORDER_CANCELLED', 'Sipariş iptal edildi');
  for (const e of activityOf(S, order.id)) entries.push(e.entry);
  return entries.sort((a, b) => (a.occurredAt < b.occurredAt ? 1 : a.occurredAt > b.occurredAt ? -1 : 0));
}

export function registerDetail(route, { svc, S, orderOf, expectVersion, changed }) {
  const record = (order, entry, operatorChange) => activityOf(S, order.id).push({ entry: { id: `${order.id}:${svc.nextId?.() ?? Date.now()}:${activityOf(S, order.id).length}`, ...entry }, operatorChange });

  route('GET', '/orders/{id}/customer-summary', ({ user, params }) => {
    const order = orderOf(user, params.id);
    const customer = order.customer ?? {};
    const same = S().orders.filter((o) => o.customer?.fullName === customer.fullName && o.restaurantId === order.restaurantId);
    return dataReply({
      fullName: customer.fullName ?? null, phone: customer.phone ?? null, customer,
      orderCount: same.length, lastOrderAt: same.map((o) => o.createdAt).sort().at(-1) ?? null,
    });
  });

  route('GET', '/orders/{id}/activity', ({ user, params }) => dataReply({ entries: timeline(S, orderOf(user, params.id)) }));

  route('GET', '/orders/{id}/offer-history', ({ user, params }) => {
    const order = orderOf(user, params.id);
    const decision = decisionOf(S, order);
    const items = [];
    if (decision?.decision.action === 'OFFER_SEND') {
      items.push({ id: `${order.id}:offer`, type: 'OFFER_SENT', status: 'ACCEPTED', title: `Teklif: ${decision.decision.chosen.courierName}`, offeredAt: decision.decision.decidedAt });
    }
    return dataReply({ items });
  });

  route('GET', '/orders/{id}/dispatch-decision', ({ user, params }) => {
    const decision = decisionOf(S, orderOf(user, params.id));
    if (!decision) throw notFound('Otomatik atama kaydı yok.', 'DISPATCH_DECISION_NOT_FOUND');
    return dataReply(decision);
  });

  route('POST', '/orders/{id}/prepared', ({ user, params, body }) => {
    if (!isObject(body)) throw badRequest('İstek gövdesi geçersiz.');
    const order = orderOf(user, params.id);
    expectVersion(order, body.expectedVersion);
    if (!ACTIVE_STATUSES.has(order.status)) throw conflict('Tamamlanmış sipariş değiştirilemez.', 'ORDER_NOT_ACTIVE');
    const at = iso(Date.now());
    order.preparedAt = at;
    if (!order.readyAt || order.readyAt > at) order.readyAt = at;
    changed(order, user, order.status);
    record(order, { type: 'ORDER_PREPARED', title: 'Paket hazır bildirildi', occurredAt: at });
    return dataReply(order);
  });

  route('PATCH', '/orders/{id}/dropoff-pin', ({ user, params, body }) => {
    if (!isObject(body)) throw badRequest('İstek gövdesi geçersiz.');
    const order = orderOf(user, params.id);
    if (!validPoint(body.point)) throw badRequest('Konum geçersiz.', 'INVALID_POINT');
    if (body.context !== 'PRE_DELIVERY' && body.context !== 'POST_DELIVERY') throw badRequest('Düzeltme türü geçersiz.', 'VALIDATION_FAILED');
    expectVersion(order, body.expectedVersion);
    if ((body.context === 'POST_DELIVERY') !== (order.status === 'DELIVERED')) {
      throw conflict('Konum düzeltmesi siparişin durumuna uymuyor.', 'PIN_CONTEXT_MISMATCH');
    }
    const at = iso(Date.now());
    order.dropoff = { ...order.dropoff, point: { latitude: body.point.latitude, longitude: body.point.longitude }, pinSource: 'MANUAL' };
    changed(order, user, order.status);
    record(order, { type: 'DROPOFF_PIN_CORRECTED', title: 'Teslimat konumu düzeltildi', occurredAt: at, context: body.context });
    return dataReply(order);
  });

  route('PATCH', '/orders/{id}/dropoff-address', ({ user, params, body }) => {
    if (!isObject(body)) throw badRequest('İstek gövdesi geçersiz.');
    const order = orderOf(user, params.id);
    if (!validPoint(body.point)) throw badRequest('Teslimat noktası gönderilmeli.', 'INVALID_POINT');
    if (body.pinSource !== 'MANUAL' && body.pinSource !== 'AUTOMATIC') throw badRequest('Pin kaynağı geçersiz.', 'VALIDATION_FAILED');
    const hasComponents = isObject(body.components);
    if (hasComponents && Object.values(body.components).some((v) => typeof v !== 'string' || v.length > 200)) {
      throw badRequest('Adres alanları geçersiz.', 'VALIDATION_FAILED');
    }
    if (!hasComponents && (typeof body.fullText !== 'string' || body.fullText.trim().length < 3 || body.fullText.length > 300)) {
      throw badRequest('Adres metni 3 ile 300 karakter arasında olmalı.', 'VALIDATION_FAILED');
    }
    expectVersion(order, body.expectedVersion);
    const marketplace = order.marketplaceFulfillment === 'RESTAURANT_SELF' || order.marketplaceFulfillment === 'MARKETPLACE_COURIER';
    if (!ACTIVE_STATUSES.has(order.status) || marketplace || ACTIVE_RETURN.has(order.returnFlow?.status)) {
      throw conflict('Bu siparişin teslimat adresi değiştirilemez.', 'DROPOFF_NOT_CHANGEABLE');
    }
    const restaurant = S().restaurants.find((r) => r.id === order.restaurantId);
    const pickup = restaurant?.pickupAddress?.point ?? order.pickup?.point;
    const routeMeters = pickup ? Math.round(distanceMeters(pickup.latitude, pickup.longitude, body.point.latitude, body.point.longitude) * 1.3) : order.routeDistanceMeters;
    const next = pricesFor(routeMeters);
    const previousAddress = order.dropoff?.fullText ?? '';
    const components = hasComponents ? Object.fromEntries(Object.entries(body.components).map(([k, v]) => [k, v.trim()]).filter(([, v]) => v)) : {};
    const newAddress = hasComponents ? composedText(components) : body.fullText.trim();
    const at = iso(Date.now());
    const change = {
      id: `dac_${(S().dropoffAddressChanges ??= []).length + 1}`, orderId: order.id, displayCode: order.displayCode, centerId: order.centerId,
      previousAddress, newAddress, previousPoint: order.dropoff?.point ?? null, newPoint: { latitude: body.point.latitude, longitude: body.point.longitude },
      previousDeliveryFeeKurus: order.deliveryFeeKurus, nextDeliveryFeeKurus: next.deliveryFeeKurus,
      previousCourierEarningKurus: order.courierEarningKurus, nextCourierEarningKurus: next.courierEarningKurus,
      changedByRole: user.role === 'ADMIN' ? 'ADMIN' : user.role === 'COURIER' ? 'COURIER' : 'CENTER', changedByName: user.fullName ?? null, changedAt: at,
    };
    order.dropoff = {
      ...order.dropoff, fullText: newAddress, point: change.newPoint, resolutionStatus: 'RESOLVED', pinSource: body.pinSource,
      components: hasComponents ? components : {},
    };
    if (hasComponents) order.dropoffArea = { district: components.district ?? null, neighborhood: components.neighborhood ?? null };
    order.routeDistanceMeters = routeMeters;
    order.deliveryFeeKurus = next.deliveryFeeKurus;
    order.courierEarningKurus = next.courierEarningKurus;
    changed(order, user, order.status);
    S().dropoffAddressChanges.push(change);
    record(order, {
      type: 'DROPOFF_ADDRESS_CHANGED', title: 'Teslimat adresi değişti', occurredAt: at, changedByRole: change.changedByRole, newAddress,
      previousDeliveryFeeKurus: change.previousDeliveryFeeKurus, newDeliveryFeeKurus: next.deliveryFeeKurus,
      previousCourierEarningKurus: change.previousCourierEarningKurus, newCourierEarningKurus: next.courierEarningKurus,
    });
    return dataReply({ order, change });
  });
}
