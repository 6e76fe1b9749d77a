// Rules the stand-in applies to assignments by hand, shared by the order and courier
// routes: which collection methods a courier takes, the stops of a route plan and the
// order statuses the commands tell apart.
import { badRequest, isObject } from './http.js';

export const WAITING = new Set(['CREATED', 'SCHEDULED', 'OFFERED']);
export const HELD = new Set(['ASSIGNED', 'EN_ROUTE_TO_PICKUP', 'AT_PICKUP', 'PICKED_UP', 'EN_ROUTE_TO_DROPOFF']);
export const BEFORE_PICKUP = new Set(['ASSIGNED', 'EN_ROUTE_TO_PICKUP', 'AT_PICKUP']);
export const ACTIVE_RETURN = new Set(['AWAITING_CENTER_DECISION', 'RETURN_REQUESTED', 'EN_ROUTE_TO_RESTAURANT']);

/** Whether the courier takes orders collected this way: its own setting, then the
 *  defaults of its centre, else yes. */
export function collects(state, courier, method) {
  const key = method === 'CASH' ? 'cashOrdersEnabled' : method === 'POS' ? 'posOrdersEnabled' : null;
  if (!key) return true;
  const own = courier.dispatchSettingsOverride?.[key];
  if (own !== undefined && own !== null) return own;
  const defaults = state.centers.find((c) => c.id === courier.centerId)?.courierDispatchDefaults?.[key];
  return defaults ?? true;
}

/** The stops of a plan over the orders the courier holds (and the ones being given to it). */
export function planStops(state, stops, courier, incoming = []) {
  if (!Array.isArray(stops)) throw badRequest('Durak listesi geçersiz.', 'INVALID_ROUTE_STOPS');
  const held = new Set([...state.orders.filter((o) => o.activeCourierId === courier.id && HELD.has(o.status)).map((o) => o.id), ...incoming.map((o) => o.id)]);
  return stops.map((s) => {
    if (!isObject(s) || !held.has(s.orderId) || (s.kind !== 'PICKUP' && s.kind !== 'DROPOFF')) throw badRequest('Durak listesi geçersiz.', 'INVALID_ROUTE_STOPS');
    return { orderId: s.orderId, kind: s.kind };
  });
}

/** Drops an order's stops from its courier's plan, which then gets a new revision. */
export function dropFromPlan(state, courierId, orderId) {
  const courier = state.couriers.find((c) => c.id === courierId);
  if (!courier?.routePlan) return;
  const stops = courier.routePlan.stops.filter((s) => s.orderId !== orderId);
  if (stops.length !== courier.routePlan.stops.length) courier.routePlan = { revision: courier.routePlan.revision + 1, stops };
}
