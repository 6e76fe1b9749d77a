// What the courier detail reads beside the dispatch settings: the courier's operation
// zones (sub-zones of its centre and whether it works the main area) and its managed
// account with the login user.
import { ApiError, badRequest, notFound, dataReply } from '../http.js';
import { shared } from './zones.js';

export function register({ route }, { svc, S, isAdmin, centerOf, requireObject, canWriteFinance }) {
  const courierOf = (user, id) => {
    const courier = S().couriers.find((c) => c.id === id);
    if (!courier || !(isAdmin(user) || courier.centerId === user.centerId)) throw notFound('Kurye bulunamadı.', 'COURIER_NOT_FOUND');
    return courier;
  };
  const subzonesOf = (courier) => {
    const center = S().centers.find((c) => c.id === courier.centerId);
    const all = center && shared.zonesOf ? shared.zonesOf(center) : [];
    return all.filter((z) => z.kind === 'SUBZONE');
  };
  const zonesReply = (courier) => {
    const ids = courier.operationZoneIds ?? [];
    const zones = subzonesOf(courier).filter((z) => ids.includes(z.id)).map((z) => ({ id: z.id, name: z.name, kind: z.kind, status: z.status }));
    return { courierId: courier.id, mainServiceAreaEnabled: courier.mainServiceAreaEnabled ?? zones.length === 0, zones };
  };

  route('GET', '/couriers/{id}/operation-zones', ({ user, params }) => dataReply(zonesReply(courierOf(user, params.id))));

  route('PUT', '/couriers/{id}/operation-zones', ({ user, params, body }) => {
    const b = requireObject(body);
    const courier = courierOf(user, params.id);
    if (!Array.isArray(b.zoneIds) || b.zoneIds.some((z) => typeof z !== 'string')) throw badRequest('Bölge listesi geçersiz.', 'VALIDATION_FAILED');
    if (typeof b.mainServiceAreaEnabled !== 'boolean') throw badRequest('Merkez geneli seçimi eksik.', 'VALIDATION_FAILED');
    const known = new Set(subzonesOf(courier).map((z) => z.id));
    if (b.zoneIds.some((z) => !known.has(z))) throw badRequest('Listede bu merkeze ait olmayan bir bölge var.', 'ZONE_NOT_FOUND');
    courier.operationZoneIds = [...new Set(b.zoneIds)];
    courier.mainServiceAreaEnabled = b.mainServiceAreaEnabled;
    courier.updatedAt = new Date().toISOString();
    svc.hub.emit('courier.updated', { courierId: courier.id }, { organizationId: courier.centerId });
    return dataReply(zonesReply(courier));
  });

  route('GET', '/center/accounts/couriers/{id}', ({ user, params }) => {
    const courier = courierOf(user, params.id);
    const login = svc.auth.users.find((u) => u.courierId === courier.id) ?? (courier.email ? svc.auth.byEmail(courier.email) : null);
    const shownUser = login ? { id: login.id, email: login.email, fullName: login.fullName ?? courier.fullName, status: login.status ?? 'ACTIVE', updatedAt: login.updatedAt ?? courier.updatedAt } : null;
    return dataReply({ courier, user: shownUser });
  });
  // What the courier did between `from` and `to` (at most 400 days).
  route('GET', '/couriers/{id}/performance', ({ user, params, query }) => {
    const courier = courierOf(user, params.id);
    const from = Date.parse(query.from ?? '');
    const to = Date.parse(query.to ?? '');
    if (!Number.isFinite(from) || !Number.isFinite(to) || to <= from) throw badRequest('Tarih aralığı geçersiz.', 'VALIDATION_FAILED');
    if (to - from > 400 * 86400000) throw badRequest('Tarih aralığı en fazla 400 gün olabilir.', 'RANGE_TOO_LONG');
    const inRange = (iso) => { const t = Date.parse(iso ?? ''); return t >= from && t < to; };
    const mine = S().orders.filter((o) => (o.activeCourierId === courier.id || o.deliveredByCourierId === courier.id));
    const delivered = mine.filter((o) => o.status === 'DELIVERED' && inRange(o.deliveredAt));
    const cancelled = mine.filter((o) => o.status === 'CANCELLED' && inRange(o.cancelledAt));
    const durations = delivered.map((o) => (Date.parse(o.deliveredAt) - Date.parse(o.createdAt)) / 1000).filter((s) => s > 0);
    const money = (pick) => delivered.reduce((n, o) => n + (pick(o) ?? 0), 0);
    return dataReply({
      courierId: courier.id, from: query.from, to: query.to,
      deliveredCount: delivered.length, cancelledCount: cancelled.length, returnedCount: mine.filter((o) => o.returnFlow && inRange(o.updatedAt)).length,
      onlineSeconds: delivered.length * 1500, restaurantWaitSeconds: delivered.length * 240, restaurantWaitMeasuredCount: delivered.length,
      dropoffWaitSeconds: delivered.length * 120, dropoffWaitMeasuredCount: delivered.length, missedAcknowledgementCount: 0,
      moneyHidden: !canWriteFinance(user),
      earningKurus: money(() => 8500), cashReturnedKurus: money((o) => (o.collectionMethod === 'CASH' ? o.collectAmountKurus : 0)),
      posCollectedKurus: money((o) => (o.collectionMethod === 'POS' ? o.collectAmountKurus : 0)),
      averageDeliverySeconds: durations.length ? durations.reduce((a, b) => a + b, 0) / durations.length : null,
    });
  });
  // Pausing or resuming the automatic offering; the control's version grows with each change.
  route('PATCH', '/couriers/{id}/automatic-offer-control', ({ user, params, body }) => {
    const b = requireObject(body);
    const courier = courierOf(user, params.id);
    if (typeof b.paused !== 'boolean' || !Number.isInteger(b.expectedControlVersion)) throw badRequest('Otomatik gönderim isteği eksik.', 'VALIDATION_FAILED');
    const control = courier.automaticOfferControl ?? { paused: false, version: 0 };
    if (b.expectedControlVersion !== (control.version ?? 0)) throw new ApiError(409, 'Otomatik gönderim bu arada değişti. Yeniden deneyin.', 'CONTROL_VERSION_CONFLICT');
    courier.automaticOfferControl = { paused: b.paused, version: (control.version ?? 0) + 1, reason: b.reason ?? null, changedAt: new Date().toISOString() };
    courier.updatedAt = new Date().toISOString();
    svc.hub.emit('courier.updated', { courierId: courier.id }, { organizationId: courier.centerId });
    return dataReply(courier.automaticOfferControl);
  });

  route('PATCH', '/couriers/{id}/availability', ({ user, params, body }) => {
    const b = requireObject(body);
    const courier = courierOf(user, params.id);
    if (!['ONLINE', 'OFFLINE'].includes(b.availability)) throw badRequest('Durum geçersiz.', 'VALIDATION_FAILED');
    courier.availability = b.availability;
    courier.updatedAt = new Date().toISOString();
    svc.hub.emit('courier.updated', { courierId: courier.id }, { organizationId: courier.centerId });
    return dataReply({ id: courier.id, availability: courier.availability });
  });
  void centerOf;
}
