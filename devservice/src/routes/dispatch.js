// Manual dispatch: fit estimates of candidate sets (what one courier pays in time and
// street distance to take a set of orders) and the H3 ranking of the couriers of one
// restaurant. Both are reads posted with a body; neither takes an idempotency key.
import * as h3 from 'h3-js';
import { badRequest, notFound, dataReply, isObject } from '../http.js';
import { distanceMeters } from '../geo.js';
import { HELD } from '../dispatch_rules.js';

const COURIER_SPEED = 6.5; // metres per second through the city
const STREET_FACTOR = 1.3; // street distance over the straight line
const STOP_SECONDS = 120; // handing over at a restaurant or a door
const RANKING_RESOLUTION = 8;
const MAX_SETS = 20;

const km = (m) => (m < 1000 ? `${Math.round(m / 10) * 10} m` : `${(m / 1000).toFixed(1).replace('.', ',')} km`);

export function register({ route }, { S, centerScope, requireObject }) {
  const street = (a, b) => distanceMeters(a.latitude, a.longitude, b.latitude, b.longitude) * STREET_FACTOR;
  const loadOf = (courierId) => S().orders.filter((o) => o.activeCourierId === courierId && HELD.has(o.status)).length;
  const capacityOf = (center) => {
    const v = center?.h3DispatchSettings?.maxActiveOrdersPerCourier ?? center?.automaticCourierCapacity;
    return Number.isInteger(v) && v > 0 ? v : 3;
  };

  // The length of a route through the given points, in street metres.
  const routeLength = (points) => {
    let total = 0;
    for (let i = 1; i < points.length; i += 1) total += street(points[i - 1], points[i]);
    return total;
  };

  function estimate(user, set) {
    const out = { id: set.id, courierId: set.courierId, orderIds: set.orderIds };
    const courier = S().couriers.find((c) => c.id === set.courierId);
    const orders = set.orderIds.map((id) => S().orders.find((o) => o.id === id));
    const center = centerScope(user, undefined);
    if (!courier || orders.some((o) => !o) || (center !== null && courier.centerId !== center)) {
      return { ...out, status: 'UNAVAILABLE' };
    }
    const at = courier.currentLocation;
    if (!at || typeof at.latitude !== 'number') return { ...out, status: 'UNAVAILABLE' };
    const pickups = orders.map((o) => o.pickup.point);
    const dropoffs = orders.map((o) => o.dropoff.point);
    const carried = S().orders.filter((o) => o.activeCourierId === courier.id && HELD.has(o.status));
    const toPickup = street(at, pickups[0]);
    const own = routeLength([...pickups, ...dropoffs]);
    const present = routeLength([at, ...carried.map((o) => o.dropoff.point)]);
    const withSet = routeLength([at, ...pickups, ...carried.map((o) => o.dropoff.point), ...dropoffs]);
    const incrementalDistance = Math.max(0, withSet - present);
    const stops = STOP_SECONDS * (pickups.length + dropoffs.length);
    const zone = toPickup < 2500 ? 'IN_ZONE' : toPickup < 5000 ? 'WITHIN_OVERFLOW' : 'OUTSIDE_PREFERENCE';
    return {
      ...out,
      status: 'AVAILABLE',
      pickupEtaSeconds: Math.round(toPickup / COURIER_SPEED),
      incrementalDurationSeconds: Math.round(incrementalDistance / COURIER_SPEED + stops),
      incrementalDistanceMeters: Math.round(incrementalDistance),
      deliveryDurationSeconds: Math.round((toPickup + own) / COURIER_SPEED + stops),
      deliveryDistanceMeters: Math.round(toPickup + own),
      quality: orders.length <= 3 ? 'ROUTED_STANDARD_APPROXIMATION' : 'ESTIMATED_FALLBACK',
      zoneFit: { status: zone },
    };
  }

  route('POST', '/dispatch/fit-estimates', ({ user, body }) => {
    requireObject(body);
    const sets = body.candidates;
    if (!Array.isArray(sets) || sets.length > MAX_SETS) {
      throw badRequest(`Tek istekte en fazla ${MAX_SETS} aday küme gönderilebilir.`, 'VALIDATION_FAILED');
    }
    for (const s of sets) {
      if (!isObject(s) || typeof s.id !== 'string' || typeof s.courierId !== 'string' || !Array.isArray(s.orderIds) ||
          s.orderIds.length === 0 || s.orderIds.some((id) => typeof id !== 'string')) {
        throw badRequest('Aday küme geçersiz.', 'VALIDATION_FAILED');
      }
    }
    return dataReply({ estimates: sets.map((s) => estimate(user, s)) });
  });

  route('POST', '/dispatch/h3-ranking', ({ user, body }) => {
    requireObject(body);
    if (typeof body.restaurantId !== 'string' || body.restaurantId === '') {
      throw badRequest('Restoran seçilmeli.', 'VALIDATION_FAILED');
    }
    const restaurant = S().restaurants.find((r) => r.id === body.restaurantId);
    const center = centerScope(user, undefined);
    if (!restaurant || (center !== null && restaurant.centerId !== center)) {
      throw notFound('Restoran bulunamadı.', 'RESTAURANT_NOT_FOUND');
    }
    const centre = S().centers.find((c) => c.id === restaurant.centerId);
    const capacity = capacityOf(centre);
    const at = restaurant.pickupAddress?.point ?? restaurant.point ?? restaurant.location;
    const origin = at ? h3.latLngToCell(at.latitude, at.longitude, RANKING_RESOLUTION) : null;
    const wanted = Array.isArray(body.orderIds) ? body.orderIds.length : 0;
    const ranked = [];
    const rejected = [];
    for (const c of S().couriers) {
      if (c.centerId !== restaurant.centerId || c.status !== 'ACTIVE') continue;
      if (c.availability !== 'ONLINE') continue;
      const load = loadOf(c.id);
      const where = c.currentLocation;
      if (c.finishShiftRequestedAt) { rejected.push({ courierId: c.id, reason: 'Vardiyasını bitiriyor.' }); continue; }
      if (!where || !origin) { rejected.push({ courierId: c.id, reason: 'Konumu bilinmiyor.' }); continue; }
      if (load + wanted > capacity) {
        rejected.push({ courierId: c.id, reason: `Kapasite dolu (${load}/${capacity}).` });
        continue;
      }
      const cell = h3.latLngToCell(where.latitude, where.longitude, RANKING_RESOLUTION);
      let cells;
      try { cells = h3.gridDistance(origin, cell); } catch { cells = 99; }
      const meters = street(where, at);
      if (cells > 12) { rejected.push({ courierId: c.id, reason: 'Restorana çok uzak.' }); continue; }
      ranked.push({ courierId: c.id, cells, meters, load });
    }
    ranked.sort((a, b) => a.cells - b.cells || a.load - b.load || a.meters - b.meters);
    return dataReply({
      restaurantId: restaurant.id,
      couriers: ranked.map((r, i) => ({
        courierId: r.courierId,
        rank: i + 1,
        line: `${r.cells} hücre · ${km(r.meters)}`,
        note: r.load > 0 ? `Üzerinde ${r.load} paket var` : '',
      })),
      rejected,
    });
  });
}
