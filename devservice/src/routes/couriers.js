// The couriers of a centre, a courier's dispatch settings and its route plan.
import { badRequest, conflict, notFound, dataReply } from '../http.js';
import { collects, planStops } from '../dispatch_rules.js';
import { courierDispatchDefaults } from './courier_bulk_settings.js';

export function register({ route }, { svc, S, isAdmin, centerScope, inScope, requireObject }) {
  route('GET', '/couriers', ({ user, query }) => dataReply(S().couriers.filter(inScope(centerScope(user, query.centerId)))));

  const courierOf = (user, id) => {
    const courier = S().couriers.find((c) => c.id === id);
    if (!courier || !(isAdmin(user) || courier.centerId === user.centerId)) throw notFound('Kurye bulunamadı.', 'COURIER_NOT_FOUND');
    return courier;
  };

  route('GET', '/couriers/{id}/dispatch-settings', ({ user, params }) => dataReply(dispatchSettingsOf(S(), courierOf(user, params.id))));

  route('PUT', '/couriers/{id}/route-plan', ({ user, params, body }) => {
    requireObject(body);
    const courier = courierOf(user, params.id);
    if (!Number.isInteger(body.expectedRevision)) throw badRequest('Plan sürümü gönderilmeli.', 'VALIDATION_FAILED');
    const plan = courier.routePlan ?? { revision: 0, stops: [] };
    if (body.expectedRevision !== plan.revision) throw conflict('Rota planı bu arada değişti.', 'ROUTE_PLAN_REVISION_CONFLICT');
    if (!Array.isArray(body.stops) || body.stops.length > 100) throw badRequest('Durak listesi geçersiz.', 'INVALID_ROUTE_STOPS');
    const stops = planStops(S(), body.stops, courier);
    courier.routePlan = { revision: plan.revision + 1, stops };
    courier.updatedAt = new Date().toISOString();
    svc.hub.emit('courier.route-plan.updated', { courierId: courier.id, revision: courier.routePlan.revision, actorUserId: user.id }, { organizationId: courier.centerId });
    return dataReply(courier.routePlan);
  });
}

// A courier's dispatch settings as GET and PATCH answer them.
export function dispatchSettingsOf(state, courier) {
  const own = courier.dispatchSettingsOverride ?? {};
  const center = state.centers.find((c) => c.id === courier.centerId);
  return {
    courierId: courier.id,
    cashOrdersEnabled: collects(state, courier, 'CASH'), posOrdersEnabled: collects(state, courier, 'POS'),
    overrides: {
      courierPoolEnabled: own.courierPoolEnabled ?? null, offShiftWorkEnabled: own.offShiftWorkEnabled ?? null,
      blockedRestaurantIds: own.blockedRestaurantIds ?? [], maxActivePackages: own.maxActivePackages ?? null,
      ...('cashOrdersEnabled' in own ? { cashOrdersEnabled: own.cashOrdersEnabled } : {}),
      ...('posOrdersEnabled' in own ? { posOrdersEnabled: own.posOrdersEnabled } : {}),
    },
    tariff: own.tariff ?? (center ? courierDispatchDefaults(center).tariff : { baseFeeKurus: 8500, perKilometerKurus: 0, distancePricing: null, distanceBands: [] }),
    returnPricing: own.returnPricing ?? (center ? courierDispatchDefaults(center).returnPricing : null),
    // The courier's learned drive-time factor (1 until one was learned).
    speedFactor: state.courierSpeedFactors?.[courier.id] ?? 1,
    updatedAt: courier.dispatchSettingsUpdatedAt ?? courier.updatedAt,
  };
}
