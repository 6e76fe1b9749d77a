// The live map's routes: a courier's projected route through its stops, road estimates
// between points along the demo streets, and the centre's courier colours on the maps.
// Test controls: POST /__test/live-map {"estimate": "UNAVAILABLE" | "TEXT" | null} switches
// the estimate's answer; POST /__test/live-map/busy seeds a busy centre (2,000 orders,
// 500 couriers, 300 restaurants) for benchmarks by hand.
import { STREETS, distanceMeters } from '../geo.js';
import { badRequest, conflict, dataReply, forbidden, isObject, notFound } from '../http.js';

const control = { estimate: null };

const ACTIVE_STEPS = ['ASSIGNED', 'EN_ROUTE_TO_PICKUP', 'AT_PICKUP', 'PICKED_UP', 'EN_ROUTE_TO_DROPOFF'];
const PICKED = ['PICKED_UP', 'EN_ROUTE_TO_DROPOFF'];

function readPoint(p) {
  if (!isObject(p)) return null;
  const lat = Number(p.latitude);
  const lng = Number(p.longitude);
  if (!Number.isFinite(lat) || !Number.isFinite(lng) || Math.abs(lat) > 90 || Math.abs(lng) > 180) return null;
  return [lat, lng];
}

/** The way from a to b: along a demo street when both lie near one, else a corner route. */
function wayBetween(a, b) {
  let best = null;
  for (const street of Object.values(STREETS)) {
    const near = (p) => {
      let index = 0;
      let d = Infinity;
      street.points.forEach((v, i) => {
        const m = distanceMeters(p[0], p[1], v[0], v[1]);
        if (m < d) { d = m; index = i; }
      });
      return { index, d };
    };
    const na = near(a);
    const nb = near(b);
    if (na.d > 700 || nb.d > 700) continue;
    if (!best || na.d + nb.d < best.score) best = { street, from: na.index, to: nb.index, score: na.d + nb.d };
  }
  const out = [a];
  if (best) {
    const step = best.from <= best.to ? 1 : -1;
    for (let i = best.from; i !== best.to + step; i += step) out.push(best.street.points[i]);
  } else {
    out.push([a[0], b[1]]);
  }
  out.push(b);
  return out;
}

function lengthOf(points) {
  let total = 0;
  for (let i = 1; i < points.length; i += 1) total += distanceMeters(points[i - 1][0], points[i - 1][1], points[i][0], points[i][1]);
  return total;
}

export function register({ route }, { S, centerOf, requireObject, isAdmin }) {
  route('GET', '/couriers/{courierId}/route-projection', ({ user, params }) => {
    const courier = S().couriers.find((c) => c.id === params.courierId);
    if (!courier) throw notFound('Kurye bulunamadı.', 'COURIER_NOT_FOUND');
    if (!isAdmin(user) && courier.centerId !== user.centerId) throw forbidden('Bu kuryeye erişim yetkiniz yok.', 'COURIER_FORBIDDEN');
    const orders = S().orders.filter((o) => o.activeCourierId === courier.id && ACTIVE_STEPS.includes(o.status));
    const revision = courier.routePlan?.revision ?? 0;
    const base = { courierId: courier.id, centerId: courier.centerId, routePlanRevision: revision };
    const fix = courier.currentLocation;
    if (!fix || orders.length === 0) return dataReply({ status: 'UNAVAILABLE', ...base, anchors: [] });
    const byId = new Map(orders.map((o) => [o.id, o]));
    let stops = (courier.routePlan?.stops ?? []).filter((s) => byId.has(s.orderId));
    for (const o of orders) {
      if (!PICKED.includes(o.status) && !stops.some((s) => s.orderId === o.id && s.kind === 'PICKUP')) stops.push({ orderId: o.id, kind: 'PICKUP' });
      if (!stops.some((s) => s.orderId === o.id && s.kind === 'DROPOFF')) stops.push({ orderId: o.id, kind: 'DROPOFF' });
    }
    stops = stops.filter((s) => !(s.kind === 'PICKUP' && PICKED.includes(byId.get(s.orderId).status)));
    const anchors = [{ kind: 'CURRENT', point: { latitude: fix.latitude, longitude: fix.longitude } }];
    for (const s of stops) {
      const o = byId.get(s.orderId);
      const point = s.kind === 'PICKUP' ? o.pickup?.point : o.dropoff?.point;
      if (point) anchors.push({ kind: s.kind, orderId: o.id, point: { latitude: point.latitude, longitude: point.longitude } });
    }
    if (anchors.length < 2) return dataReply({ status: 'UNAVAILABLE', ...base, anchors: [] });
    return dataReply({ status: 'AVAILABLE', ...base, anchors });
  });

  route('POST', '/routes/estimate', ({ body }) => {
    const b = requireObject(body);
    if (!Array.isArray(b.points) || b.points.length < 2 || b.points.length > 30) {
      throw badRequest('Rota için 2 ile 30 arasında nokta gerekli.', 'INVALID_POINTS');
    }
    const points = b.points.map(readPoint);
    if (points.some((p) => !p)) throw badRequest('Rota noktalarından biri geçersiz.', 'INVALID_POINT');
    if (control.estimate === 'UNAVAILABLE') return dataReply({ status: 'UNAVAILABLE', message: 'Rota servisi şu anda yanıt vermiyor.' });
    const line = [];
    for (let i = 1; i < points.length; i += 1) {
      const way = wayBetween(points[i - 1], points[i]);
      line.push(...(i === 1 ? way : way.slice(1)));
    }
    const meters = Math.round(lengthOf(line));
    const seconds = Math.round(meters / 6.5);
    const numbers = control.estimate === 'TEXT';
    return dataReply({
      status: 'AVAILABLE',
      geometry: line.map(([latitude, longitude]) => ({ latitude, longitude })),
      distanceMeters: numbers ? String(meters) : meters,
      durationSeconds: numbers ? String(seconds) : seconds,
    });
  });

  route('PATCH', '/centers/{centerId}/map-appearance-settings', ({ user, params, body }) => {
    const center = centerOf(user, params.centerId);
    if (!isAdmin(user) && (user.role !== 'CENTER_STAFF' || user.centerStaffRole === 'VIEWER')) {
      throw forbidden('Kurye işaret renklerini değiştirme yetkiniz yok.', 'APPEARANCE_FORBIDDEN');
    }
    const b = requireObject(body);
    const colour = (v) => isObject(v) && ['red', 'green', 'blue'].every((k) => Number.isInteger(v[k]) && v[k] >= 0 && v[k] <= 255);
    const opacity = (v) => typeof v === 'number' && v >= 0.35 && v <= 1;
    if (!opacity(b.assignableCourierOpacity) || !opacity(b.fullCourierOpacity) ||
        !colour(b.assignableCourierIconColorRgb) || !colour(b.fullCourierIconColorRgb)) {
      throw badRequest('Kurye işaret ayarları geçersiz.', 'INVALID_APPEARANCE');
    }
    if (b.expectedUpdatedAt !== undefined && b.expectedUpdatedAt !== center.updatedAt) {
      throw conflict('Merkez ayarları başka biri tarafından değiştirildi. Sayfayı yenileyip tekrar deneyin.', 'STALE_CENTER');
    }
    const settings = {
      assignableCourierOpacity: b.assignableCourierOpacity,
      fullCourierOpacity: b.fullCourierOpacity,
      assignableCourierIconColorRgb: { red: b.assignableCourierIconColorRgb.red, green: b.assignableCourierIconColorRgb.green, blue: b.assignableCourierIconColorRgb.blue },
      fullCourierIconColorRgb: { red: b.fullCourierIconColorRgb.red, green: b.fullCourierIconColorRgb.green, blue: b.fullCourierIconColorRgb.blue },
    };
    center.mapAppearanceSettings = settings;
    const previous = Date.parse(center.updatedAt ?? '') || 0;
    center.updatedAt = new Date(Math.max(Date.now(), previous + 1)).toISOString();
    return dataReply({ ...settings, updatedAt: center.updatedAt });
  });
}

function seedBusyCentre(S) {
  const state = S();
  const center = state.centers[0];
  let seed = 7;
  const random = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
  const around = () => ({ latitude: 40.97 + random() * 0.06, longitude: 29.02 + random() * 0.08 });
  const now = Date.now();
  for (let i = 0; i < 300; i += 1) {
    const point = around();
    state.restaurants.push({
      id: `rst_busy_${i}`, centerId: center.id, name: `Yoğun Restoran ${i + 1}`, status: 'ACTIVE',
      pickupAddress: { label: 'İşletme', fullText: `Yoğun Sokak ${i + 1}`, point, resolutionStatus: 'RESOLVED' },
      createdAt: new Date(now - 86400000).toISOString(), updatedAt: new Date(now).toISOString(),
    });
  }
  for (let i = 0; i < 500; i += 1) {
    state.couriers.push({
      id: `cur_busy_${i}`, centerId: center.id, fullName: `Yoğun Kurye ${i + 1}`, memberNumber: 1000 + i, phone: `0555 ${100 + i}`,
      status: 'ACTIVE', availability: 'ONLINE', currentLocation: { ...around(), recordedAt: new Date(now).toISOString() },
      finishShiftRequestedAt: null, routePlan: { revision: 1, stops: [] },
      createdAt: new Date(now - 86400000).toISOString(), updatedAt: new Date(now).toISOString(),
    });
  }
  for (let i = 0; i < 2000; i += 1) {
    const r = state.restaurants[state.restaurants.length - 300 + (i % 300)];
    const assigned = i % 3 === 0;
    state.orders.push({
      id: `ord_busy_${i}`, centerId: center.id, restaurantId: r.id, restaurantName: r.name, dailyNumber: 500 + i, version: 1,
      status: assigned ? 'ASSIGNED' : 'CREATED', activeCourierId: assigned ? `cur_busy_${i % 500}` : null,
      pickup: { point: { ...r.pickupAddress.point }, resolutionStatus: 'RESOLVED' },
      dropoff: { fullText: `Teslim Sokak ${i + 1}`, point: around(), resolutionStatus: 'RESOLVED' },
      createdAt: new Date(now - (i % 60) * 60000).toISOString(), updatedAt: new Date(now).toISOString(),
    });
  }
  return { couriers: state.couriers.length, restaurants: state.restaurants.length, orders: state.orders.length };
}

export function registerTest(testRoutes, { S }) {
  testRoutes['POST /__test/live-map'] = ({ body }) => {
    if (body && 'estimate' in body) control.estimate = body.estimate === 'UNAVAILABLE' || body.estimate === 'TEXT' ? body.estimate : null;
    return { ...control };
  };
  testRoutes['POST /__test/live-map/busy'] = () => seedBusyCentre(S);
  const previousReset = testRoutes['POST /__test/reset'];
  testRoutes['POST /__test/reset'] = (req) => {
    control.estimate = null;
    return previousReset(req);
  };
}
