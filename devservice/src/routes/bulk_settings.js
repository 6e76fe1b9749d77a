// Settings applied to every restaurant of a centre: the restaurant defaults and the
// restaurants' bulk settings (the couriers' side lives in courier_bulk_settings.js).
import { badRequest, forbidden, dataReply, isoNow, isObject } from '../http.js';

const RESTAURANT_DEFAULTS = { deliveryFeeKurus: 8500, deliveryFeeDistanceBands: null, returnServiceExtraKurus: 0, centerPreparationExtraMinutes: 0 };

const int = (v, min, max, message) => {
  if (!Number.isInteger(v) || v < min || v > max) throw badRequest(message);
  return v;
};

export function checkedBands(bands) {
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
}
