// The test-courier simulator: the centre's test view (test couriers, test restaurants,
// limits and the scenario), removing every test courier or restaurant, and a scenario
// whose orders are created little by little until it ends.
import { badRequest, conflict, forbidden, dataReply, isoNow, isObject } from '../http.js';
import { currentTestLimits } from './zone_editing.js';

const UPPER = { couriers: 250, restaurants: 200, orders: 1000, durationMinutes: 180 };

export function register({ route }, { S, centerOf }) {
  const editor = (user) => {
    if (!['OWNER', 'OPERATIONS', undefined].includes(user.centerStaffRole) && user.role !== 'GLOBAL_ADMIN') throw forbidden();
  };
  const stored = (center) => {
    S().testPoints ??= {};
    S().testPoints[center.id] ??= { testRestaurants: [], couriers: [] };
    return S().testPoints[center.id];
  };
  // The scenario moves on with the clock: its orders are spread evenly over its duration.
  const advance = (scenario) => {
    if (!scenario) return null;
    const start = Date.parse(scenario.startedAt);
    const end = Date.parse(scenario.endsAt);
    const share = Math.max(0, Math.min(1, (Date.now() - start) / Math.max(1, end - start)));
    const due = Math.floor(scenario.total * share);
    scenario.failed = Math.floor(due / 25);
    scenario.created = Math.max(scenario.created ?? 0, due - scenario.failed);
    return { ...scenario };
  };
  const viewOf = (center) => {
    const v = stored(center);
    const view = { testRestaurants: v.testRestaurants, couriers: v.couriers, limits: currentTestLimits(), available: center.id !== 'cnt_besiktas' };
    if (v.scenario) view.scenario = advance(v.scenario);
    return view;
  };

  route('GET', '/centers/{id}/test-couriers', ({ user, params }) => dataReply(viewOf(centerOf(user, params.id))));

  route('POST', '/centers/{id}/test-couriers/remove', ({ user, params }) => {
    const center = centerOf(user, params.id);
    editor(user);
    const v = stored(center);
    const removed = v.couriers.length;
    v.couriers = [];
    return dataReply({ removedCount: removed, view: viewOf(center) });
  });

  route('POST', '/centers/{id}/test-restaurants/remove', ({ user, params }) => {
    const center = centerOf(user, params.id);
    editor(user);
    const v = stored(center);
    const removed = v.testRestaurants.length;
    v.testRestaurants = [];
    return dataReply({ removedCount: removed, view: viewOf(center) });
  });

  route('POST', '/centers/{id}/test-scenario', ({ user, params, body }) => {
    const center = centerOf(user, params.id);
    editor(user);
    if (!isObject(body)) throw badRequest('İstek gövdesi geçersiz.');
    if (center.id === 'cnt_besiktas') throw conflict('Bu merkezde test senaryosu kullanılamıyor.', 'TEST_SCENARIO_UNAVAILABLE');
    const limits = currentTestLimits();
    for (const key of ['couriers', 'orders', 'durationMinutes', 'restaurants']) {
      if (key === 'restaurants' && body[key] === undefined) continue;
      const n = body[key];
      const max = Math.min(UPPER[key], limits[key]);
      if (!Number.isInteger(n) || n < 1 || n > max) throw badRequest(`${key} 1–${max} arasında olmalı.`, 'VALIDATION_FAILED');
    }
    const v = stored(center);
    if (v.scenario && (v.scenario.created + v.scenario.failed) < v.scenario.total && Date.parse(v.scenario.endsAt) > Date.now()) {
      throw conflict('Çalışan bir senaryo var.', 'TEST_SCENARIO_RUNNING');
    }
    const points = (list) => (Array.isArray(list) ? list.filter((p) => isObject(p) && Number.isFinite(p.latitude) && Number.isFinite(p.longitude)) : null);
    const starts = points(body.courierStartPoints);
    const p = center.point;
    const base = Array.isArray(p) ? p : isObject(p) ? [p.latitude, p.longitude] : [40.99, 29.03];
    for (let i = v.couriers.length; i < body.couriers; i++) {
      const at = starts?.[i - v.couriers.length] ?? { latitude: base[0] + 0.004 * Math.sin(i), longitude: base[1] + 0.006 * Math.cos(i) };
      v.couriers.push({ id: `tcr_${center.id}_${i + 1}`, fullName: `Test Kurye ${i + 1}`, location: at, status: 'AVAILABLE' });
    }
    const now = Date.now();
    v.scenario = {
      id: `scn_${now}`, startedAt: isoNow(now), endsAt: isoNow(now + body.durationMinutes * 60000),
      total: body.orders, created: 0, failed: 0, couriers: body.couriers, restaurants: body.restaurants ?? null,
      dropoffPoints: points(body.dropoffPoints)?.length ?? 0,
    };
    return dataReply(viewOf(center));
  });
}
