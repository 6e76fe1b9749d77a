// The test-courier simulator: the centre's test view (test couriers, test restaurants,
// limits and the scenario), placing and removing test couriers and restaurants, and a
// scenario whose orders are created little by little until it ends. Test restaurants are
// restaurant records of their own (`simulated`), so the restaurant lists count them.
import { badRequest, conflict, forbidden, dataReply, isoNow, isObject } from '../http.js';
import { cellOf } from '../geo.js';
import { currentTestLimits } from './zone_editing.js';

const UPPER = { couriers: 250, restaurants: 200, orders: 1000, durationMinutes: 180 };
// How long a scenario order stays with its courier (minutes of the scenario's clock).
const ORDER_MINUTES = 8;
// The centre whose plan has no test couriers.
const UNAVAILABLE = new Set(['cnt_besiktas']);

export function testAvailable(center) {
  return !UNAVAILABLE.has(center.id);
}

function stored(S, center) {
  S = S();
  S.testPoints ??= {};
  S.testPoints[center.id] ??= { testRestaurants: [], couriers: [] };
  return S.testPoints[center.id];
}

function testRestaurantRecords(S, center) {
  return S().restaurants.filter((r) => r.centerId === center.id && r.simulated === true && r.status !== 'ARCHIVED');
}

// Orders of a scenario created by `ms` (spread evenly over its duration).
function createdBy(scenario, ms) {
  const start = Date.parse(scenario.startedAt);
  const end = Date.parse(scenario.endsAt);
  const share = Math.max(0, Math.min(1, (ms - start) / Math.max(1, end - start)));
  const due = Math.floor(scenario.total * share);
  const failed = Math.floor(due / 25);
  return { created: due - failed, failed };
}

function advance(scenario) {
  if (!scenario) return null;
  const now = createdBy(scenario, Date.now());
  scenario.failed = Math.max(scenario.failed ?? 0, now.failed);
  scenario.created = Math.max(scenario.created ?? 0, now.created);
  return { ...scenario };
}

// Packages on the way: the scenario's orders of the last few minutes, shared out in turn.
function withLoads(couriers, scenario) {
  let inFlight = 0;
  if (scenario) {
    const earlier = createdBy(scenario, Date.now() - ORDER_MINUTES * 60000).created;
    inFlight = Math.max(0, (scenario.created ?? 0) - earlier);
  }
  const n = couriers.length;
  return couriers.map((c, i) => ({ ...c, activePackageCount: n ? Math.floor(inFlight / n) + (i < inFlight % n ? 1 : 0) : 0 }));
}

/** The test view of a centre as every simulator route answers it. */
export function testViewOf(S, center) {
  const v = stored(S, center);
  const scenario = advance(v.scenario);
  const restaurants = testRestaurantRecords(S, center).map((r) => ({ id: r.id, name: r.name, point: r.pickupAddress.point }));
  const view = {
    available: testAvailable(center),
    couriers: withLoads(v.couriers, scenario),
    testRestaurants: restaurants,
    testRestaurantCount: restaurants.length,
    limits: currentTestLimits(),
  };
  if (scenario) view.scenario = scenario;
  return view;
}

/** Adds a test courier at the point (checked by the caller) within the limits. */
export function addTestCourier(S, center, point) {
  if (!testAvailable(center)) throw conflict('Bu takip merkezinde test kuryeleri açık değil.', 'TEST_COURIERS_UNAVAILABLE');
  const v = stored(S, center);
  const limits = currentTestLimits();
  const room = Math.max(0, Math.min(limits.activeCouriers - v.couriers.length, limits.addCouriers));
  if (room === 0) throw conflict('Test kuryesi sınırına ulaşıldı.', 'TEST_COURIER_LIMIT_REACHED');
  pushCourier(center, v, point);
  return testViewOf(S, center);
}

function pushCourier(center, v, point) {
  v.serial = (v.serial ?? v.couriers.length) + 1;
  v.couriers.push({ id: `tcr_${center.id}_${v.serial}`, fullName: `Test Kurye ${v.serial}`, location: point, status: 'AVAILABLE', activePackageCount: 0 });
}

/** Adds a test restaurant (a restaurant record marked `simulated`) within the limits. */
export function addTestRestaurant(S, center, point) {
  if (!testAvailable(center)) throw conflict('Bu takip merkezinde test kuryeleri açık değil.', 'TEST_COURIERS_UNAVAILABLE');
  if (testRestaurantRecords(S, center).length >= currentTestLimits().restaurants) {
    throw conflict('Test restoranı sınırına ulaşıldı.', 'TEST_RESTAURANT_LIMIT_REACHED');
  }
  pushRestaurant(S, center, point);
  return testViewOf(S, center);
}

function pushRestaurant(S, center, point) {
  const v = stored(S, center);
  v.restaurantSerial = (v.restaurantSerial ?? 0) + 1;
  const n = v.restaurantSerial;
  const now = isoNow();
  S().restaurants.push({
    id: `trs_${center.id}_${n}`, centerId: center.id, name: `Test Restoran ${n}`, status: 'ACTIVE', simulated: true, phone: null,
    pickupAddress: { label: 'İşletme', fullText: `Test Restoran ${n}`, point, resolutionStatus: 'RESOLVED', pinSource: 'MANUAL', h3R10: cellOf(point.latitude, point.longitude) },
    balanceKurus: 0, agreementStatus: 'ACTIVE', integration: null, automaticOfferPriority: 50, returnUndeliverableToRestaurant: false,
    centerPreparationExtraMinutes: 0, returnPricing: { withReturn: { mode: 'NONE' } }, operationNote: '',
    createdAt: now, updatedAt: now,
  });
}

export function register({ route }, { S, centerOf }) {
  const editor = (user) => {
    if (!['OWNER', 'OPERATIONS', undefined].includes(user.centerStaffRole) && user.role !== 'GLOBAL_ADMIN') throw forbidden();
  };
  const centrePoint = (center) => {
    const p = center.point;
    return Array.isArray(p) ? p : isObject(p) ? [p.latitude, p.longitude] : [40.99, 29.03];
  };
  const round6 = (x) => Math.round(x * 1e6) / 1e6;

  route('GET', '/centers/{id}/test-couriers', ({ user, params }) => dataReply(testViewOf(S, centerOf(user, params.id))));

  route('POST', '/centers/{id}/test-couriers/remove', ({ user, params }) => {
    const center = centerOf(user, params.id);
    editor(user);
    const v = stored(S, center);
    v.couriers = [];
    return dataReply(testViewOf(S, center));
  });

  route('POST', '/centers/{id}/test-restaurants/remove', ({ user, params }) => {
    const center = centerOf(user, params.id);
    editor(user);
    const gone = new Set(testRestaurantRecords(S, center).map((r) => r.id));
    const drop = (list, gone) => {
      for (let i = list.length - 1; i >= 0; i--) if (gone(list[i])) list.splice(i, 1);
    };
    drop(S().restaurants, (r) => gone.has(r.id));
    drop(S().orders, (o) => gone.has(o.restaurantId));
    return dataReply({ removedCount: gone.size, view: testViewOf(S, center) });
  });

  route('POST', '/centers/{id}/test-scenario', ({ user, params, body }) => {
    const center = centerOf(user, params.id);
    editor(user);
    if (!isObject(body)) throw badRequest('İstek gövdesi geçersiz.');
    if (!testAvailable(center)) throw conflict('Bu takip merkezinde test kuryeleri açık değil.', 'TEST_COURIERS_UNAVAILABLE');
    const limits = currentTestLimits();
    for (const key of ['couriers', 'orders', 'durationMinutes', 'restaurants']) {
      if (key === 'restaurants' && body[key] === undefined) continue;
      const n = body[key];
      const max = Math.min(UPPER[key], limits[key]);
      if (!Number.isInteger(n) || n < 1 || n > max) throw badRequest(`${key} 1–${max} arasında olmalı.`, 'VALIDATION_FAILED');
    }
    const v = stored(S, center);
    if (v.scenario && (v.scenario.created + v.scenario.failed) < v.scenario.total && Date.parse(v.scenario.endsAt) > Date.now()) {
      throw conflict('Çalışan bir senaryo var.', 'TEST_SCENARIO_RUNNING');
    }
    const points = (list) => (Array.isArray(list) ? list.filter((p) => isObject(p) && Number.isFinite(p.latitude) && Number.isFinite(p.longitude)) : null);
    const starts = points(body.courierStartPoints);
    const dropoffs = points(body.dropoffPoints);
    if (dropoffs && dropoffs.length !== body.orders) throw badRequest('Teslim noktası sayısı sipariş sayısına eşit olmalı.', 'VALIDATION_FAILED');
    const base = centrePoint(center);
    const existing = v.couriers.length;
    for (let i = existing; i < body.couriers; i++) {
      const at = starts?.[i - existing] ?? { latitude: round6(base[0] + 0.004 * Math.sin(i)), longitude: round6(base[1] + 0.006 * Math.cos(i)) };
      pushCourier(center, v, at);
    }
    // the asked number of test restaurants, near the centre
    for (let i = testRestaurantRecords(S, center).length; i < (body.restaurants ?? 0); i++) {
      pushRestaurant(S, center, { latitude: round6(base[0] + 0.003 * Math.cos(i * 1.7)), longitude: round6(base[1] + 0.004 * Math.sin(i * 1.7)) });
    }
    const now = Date.now();
    v.scenario = {
      id: `scn_${now}`, startedAt: isoNow(now), endsAt: isoNow(now + body.durationMinutes * 60000),
      total: body.orders, created: 0, failed: 0, couriers: body.couriers, restaurants: body.restaurants ?? null,
      dropoffPoints: dropoffs?.length ?? 0,
    };
    return dataReply(testViewOf(S, center));
  });
}
