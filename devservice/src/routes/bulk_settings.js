// Settings applied to every restaurant or every courier of a centre: the restaurant
// defaults and the restaurants' bulk settings; the couriers' settings list, the
// centre-wide courier dispatch settings (with a version check), the courier capacity and
// the couriers' bulk settings.
import { badRequest, conflict, forbidden, dataReply, isoNow, isObject } from '../http.js';

const RESTAURANT_DEFAULTS = { deliveryFeeKurus: 8500, deliveryFeeDistanceBands: null, returnServiceExtraKurus: 0, centerPreparationExtraMinutes: 0 };
const TARIFF = { baseFeeKurus: 7500, perKilometerKurus: 0, distancePricing: null, distanceBands: null };
const OWN_KEYS = ['cashOrdersEnabled', 'posOrdersEnabled', 'courierPoolEnabled', 'offShiftWorkEnabled', 'returnPricing', 'tariff', 'maxActivePackages'];

const int = (v, min, max, message) => {
  if (!Number.isInteger(v) || v < min || v > max) throw badRequest(message);
  return v;
};

function checkedBands(bands) {
  if (bands === null || bands === undefined) return null;
  if (!Array.isArray(bands) || bands.length > 20) throw badRequest('Mesafe aralıkları geçersiz.');
  let last = 0;
  return bands.map((b) => {
    if (!isObject(b)) throw badRequest('Mesafe aralıkları geçersiz.');
    const upTo = int(b.upToMeters, last + 1, 500000, 'Mesafe aralıkları artan sırada olmalı.');
    last = upTo;
    return { upToMeters: upTo, feeKurus: int(b.feeKurus, 0, 10000000, 'Ücret geçersiz.') };
  });
}

export function register({ route }, { S, centerOf, centerScope }) {
  const staff = (user) => {
    if (!['OWNER', 'OPERATIONS', undefined].includes(user.centerStaffRole) && user.role !== 'GLOBAL_ADMIN') throw forbidden();
  };
  const restaurantsOf = (center) => S().restaurants.filter((r) => r.centerId === center.id && r.status !== 'ARCHIVED');
  const couriersOf = (center) => S().couriers.filter((c) => c.centerId === center.id);
  const stamp = (record) => {
    let s = isoNow();
    if (s === record.updatedAt) s = isoNow(Date.parse(s) + 1);
    record.updatedAt = s;
  };

  route('PATCH', '/restaurants/defaults', ({ user, body }) => {
    if (!isObject(body)) throw badRequest('İstek gövdesi geçersiz.');
    staff(user);
    const center = centerOf(user, body.centerId ?? user.centerId);
    const d = { ...RESTAURANT_DEFAULTS, ...(center.restaurantDefaults ?? {}) };
    const change = {};
    if ('deliveryFeeKurus' in body) change.deliveryFeeKurus = int(body.deliveryFeeKurus, 0, 10000000, 'Hizmet bedeli geçersiz.');
    if ('deliveryFeeDistanceBands' in body) change.deliveryFeeDistanceBands = checkedBands(body.deliveryFeeDistanceBands);
    if ('returnServiceExtraKurus' in body) change.returnServiceExtraKurus = int(body.returnServiceExtraKurus, 0, 10000000, 'İade bedeli geçersiz.');
    if ('centerPreparationExtraMinutes' in body) change.centerPreparationExtraMinutes = int(body.centerPreparationExtraMinutes, 0, 60, 'Hazırlığa ek süre 0–60 dk olmalı.');
    if (!Object.keys(change).length) throw badRequest('Değişiklik yok.');
    center.restaurantDefaults = { ...d, ...change };
    const targets = restaurantsOf(center);
    for (const r of targets) {
      if ('deliveryFeeKurus' in change) r.deliveryFeeKurus = change.deliveryFeeKurus;
      if ('deliveryFeeDistanceBands' in change) r.deliveryFeeDistanceBands = change.deliveryFeeDistanceBands;
      if ('returnServiceExtraKurus' in change) r.returnPricing = { withReturn: { mode: change.returnServiceExtraKurus > 0 ? 'ORDER_FEE' : 'NONE', extraKurus: change.returnServiceExtraKurus } };
      if ('centerPreparationExtraMinutes' in change) r.centerPreparationExtraMinutes = change.centerPreparationExtraMinutes;
      stamp(r);
    }
    return dataReply({ restaurantDefaults: center.restaurantDefaults, updatedRestaurantCount: targets.length });
  });

  route('POST', '/centers/{id}/restaurants/bulk-settings', ({ user, params, body }) => {
    if (!isObject(body)) throw badRequest('İstek gövdesi geçersiz.');
    staff(user);
    const center = centerOf(user, params.id);
    const change = {};
    if ('h3GroupMaxExtraSeconds' in body) change.h3GroupMaxExtraSeconds = body.h3GroupMaxExtraSeconds === null ? null : int(body.h3GroupMaxExtraSeconds, 0, 1800, 'Paket birleştirme 0–30 dk olmalı.');
    if ('operationNote' in body) {
      if (body.operationNote !== null && (typeof body.operationNote !== 'string' || body.operationNote.length > 500)) throw badRequest('En fazla 500 karakter.');
      change.operationNote = body.operationNote ? body.operationNote.trim() : null;
    }
    for (const key of ['automaticOfferEnabled', 'returnUndeliverableToRestaurant']) {
      if (key in body) {
        if (typeof body[key] !== 'boolean') throw badRequest(`${key} açık ya da kapalı olmalı.`);
        change[key] = body[key];
      }
    }
    if (!Object.keys(change).length) throw badRequest('Değişiklik yok.');
    const targets = restaurantsOf(center);
    for (const r of targets) {
      Object.assign(r, change);
      stamp(r);
    }
    return dataReply({ updatedRestaurantCount: targets.length });
  });

  const dispatchDefaults = (center) => {
    center.courierDispatchDefaults ??= {};
    const d = center.courierDispatchDefaults;
    d.tariff ??= { ...TARIFF };
    d.updatedAt ??= isoNow(Date.now() - 86400000);
    return d;
  };
  const settingsRow = (center, c) => {
    const own = c.dispatchSettingsOverride ?? {};
    const d = dispatchDefaults(center);
    const row = { courierId: c.id, fullName: c.fullName ?? c.name, status: c.status, simulated: !!c.simulated };
    for (const key of OWN_KEYS) {
      const has = key in own && own[key] !== null && own[key] !== undefined;
      const base = key === 'maxActivePackages' ? center.maxActivePackagesPerCourier ?? 3 : d[key] ?? (key.endsWith('Enabled') ? true : null);
      row[key] = has ? own[key] : base;
      row[`own${key[0].toUpperCase()}${key.slice(1)}`] = has;
    }
    row.blockedRestaurantIds = own.blockedRestaurantIds ?? [];
    row.operationZoneIds = c.operationZoneIds ?? [];
    return row;
  };

  route('GET', '/centers/{id}/couriers/settings', ({ user, params }) => {
    const center = centerOf(user, params.id);
    return dataReply(couriersOf(center).map((c) => settingsRow(center, c)));
  });

  route('GET', '/centers/{id}/courier-dispatch-settings', ({ user, params }) => dataReply(dispatchDefaults(centerOf(user, params.id))));

  route('PATCH', '/centers/{id}/courier-dispatch-settings', ({ user, params, body }) => {
    if (!isObject(body)) throw badRequest('İstek gövdesi geçersiz.');
    staff(user);
    const center = centerOf(user, params.id);
    const d = dispatchDefaults(center);
    if (body.expectedUpdatedAt !== d.updatedAt) throw conflict('Kurye ayarları bu arada değişti.', 'COURIER_DISPATCH_SETTINGS_VERSION_CONFLICT');
    const changed = [];
    for (const key of ['cashOrdersEnabled', 'posOrdersEnabled']) {
      if (key in body) {
        if (typeof body[key] !== 'boolean') throw badRequest(`${key} açık ya da kapalı olmalı.`);
        d[key] = body[key];
        changed.push(key);
      }
    }
    if ('returnPricing' in body) {
      if (body.returnPricing !== null && !isObject(body.returnPricing)) throw badRequest('İade ücreti geçersiz.');
      d.returnPricing = body.returnPricing;
      changed.push('returnPricing');
    }
    if ('tariff' in body) {
      if (!isObject(body.tariff)) throw badRequest('Hak ediş geçersiz.');
      const t = { ...d.tariff };
      if ('baseFeeKurus' in body.tariff) t.baseFeeKurus = int(body.tariff.baseFeeKurus, 0, 10000000, 'Hak ediş geçersiz.');
      if ('perKilometerKurus' in body.tariff) t.perKilometerKurus = int(body.tariff.perKilometerKurus, 0, 1000000, 'Kilometre ücreti geçersiz.');
      if ('distancePricing' in body.tariff) t.distancePricing = body.tariff.distancePricing;
      if ('distanceBands' in body.tariff) t.distanceBands = checkedBands(body.tariff.distanceBands);
      d.tariff = t;
      changed.push('tariff');
    }
    if ('maxActivePackages' in body) {
      if (body.maxActivePackages !== null) center.maxActivePackagesPerCourier = int(body.maxActivePackages, 1, 50, 'Kapasite 1–50 olmalı.');
      for (const c of couriersOf(center)) if (c.dispatchSettingsOverride) delete c.dispatchSettingsOverride.maxActivePackages;
    }
    if (body.applyToAllCouriers === true) {
      for (const c of couriersOf(center)) {
        if (!c.dispatchSettingsOverride) continue;
        for (const key of changed) delete c.dispatchSettingsOverride[key];
        c.dispatchSettingsUpdatedAt = isoNow();
      }
    }
    stamp(d);
    return dataReply(d);
  });

  route('PATCH', '/centers/{id}/courier-capacity', ({ user, params, body }) => {
    if (!isObject(body)) throw badRequest('İstek gövdesi geçersiz.');
    staff(user);
    const center = centerOf(user, params.id);
    center.maxActivePackagesPerCourier = int(body.maxActivePackages, 1, 50, 'Kapasite 1–50 olmalı.');
    if (body.applyToAllCouriers === true) for (const c of couriersOf(center)) if (c.dispatchSettingsOverride) delete c.dispatchSettingsOverride.maxActivePackages;
    return dataReply({ maxActivePackages: center.maxActivePackagesPerCourier, updatedCourierCount: couriersOf(center).length });
  });

  route('POST', '/centers/{id}/couriers/bulk-settings', ({ user, params, body }) => {
    if (!isObject(body)) throw badRequest('İstek gövdesi geçersiz.');
    staff(user);
    const center = centerOf(user, params.id);
    const change = {};
    for (const key of ['courierPoolEnabled', 'offShiftWorkEnabled']) {
      if (key in body) {
        if (typeof body[key] !== 'boolean') throw badRequest(`${key} açık ya da kapalı olmalı.`);
        change[key] = body[key];
      }
    }
    if ('blockedRestaurantIds' in body) {
      if (!Array.isArray(body.blockedRestaurantIds) || body.blockedRestaurantIds.some((id) => typeof id !== 'string')) throw badRequest('Restoran listesi geçersiz.');
      change.blockedRestaurantIds = [...new Set(body.blockedRestaurantIds)];
    }
    if ('operationZoneIds' in body && !Array.isArray(body.operationZoneIds)) throw badRequest('Bölge listesi geçersiz.');
    if (!Object.keys(change).length && !('operationZoneIds' in body)) throw badRequest('Değişiklik yok.');
    for (const c of couriersOf(center)) {
      c.dispatchSettingsOverride = { ...(c.dispatchSettingsOverride ?? {}), ...change };
      if ('operationZoneIds' in body) c.operationZoneIds = [...body.operationZoneIds];
      c.dispatchSettingsUpdatedAt = isoNow();
    }
    return dataReply(couriersOf(center).map((c) => settingsRow(center, c)));
  });
}
