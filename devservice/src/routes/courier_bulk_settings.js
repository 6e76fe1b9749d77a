// Every courier of a centre at once: the couriers' settings list, the centre's courier
// settings (tariff with its extras, return pricing, cash and card) with a version check,
// which can be applied to every courier by dropping their own values, and the bulk
// switches, zones and restaurant blocks.
import { badRequest, conflict, forbidden, notFound, dataReply, isObject } from '../http.js';
import { collects } from '../dispatch_rules.js';
import { checkedBands } from './bulk_settings.js';
import { nextVersion } from './dispatch_controls.js';
import { shared } from './zones.js';

// The demo centre pays its couriers by the older threshold pricing: 90 TL up to 5 km,
// 120 TL beyond.
const TARIFF = {
  baseFeeKurus: 9000, perKilometerKurus: 0,
  distancePricing: { thresholdMeters: 5000, upToThresholdFeeKurus: 9000, beyondThresholdFeeKurus: 12000 },
  distanceBands: null, minimumEarningKurus: 7500, multiPackageExtraKurus: 1500, outOfZoneExtraKurus: 2000, nightExtraKurus: 1000,
};
const EXTRAS = ['minimumEarningKurus', 'multiPackageExtraKurus', 'outOfZoneExtraKurus', 'nightExtraKurus'];
const BULK_SWITCHES = ['courierPoolEnabled', 'specialOrderPool', 'automaticDispatchEnabled', 'mainServiceAreaEnabled', 'offShiftWorkEnabled'];

const int = (v, min, max, message) => {
  if (!Number.isInteger(v) || v < min || v > max) throw badRequest(message);
  return v;
};
const has = (own, key) => own[key] !== undefined && own[key] !== null;
const returnExtra = (pricing) => (pricing?.withReturn?.mode === 'ORDER_FEE' ? pricing.withReturn.extraKurus ?? 0 : 0);

/** The centre's courier settings, made with the demo values on first use. */
export function courierDispatchDefaults(center) {
  center.courierDispatchDefaults ??= {};
  const d = center.courierDispatchDefaults;
  d.tariff ??= structuredClone(TARIFF);
  d.returnPricing ??= { withReturn: { mode: 'ORDER_FEE', extraKurus: 2500 } };
  d.updatedAt ??= new Date(Date.now() - 86400000).toISOString();
  return d;
}

export function register({ route }, { S, centerOf }) {
  const staff = (user) => {
    if (!['OWNER', 'OPERATIONS', undefined].includes(user.centerStaffRole) && user.role !== 'GLOBAL_ADMIN') throw forbidden();
  };
  const couriersOf = (center) => S().couriers.filter((c) => c.centerId === center.id && !['REMOVED', 'ARCHIVED'].includes(c.status));
  const zonesOf = (center) => (shared.zonesOf ? shared.zonesOf(center) : []).filter((z) => z.kind === 'SUBZONE' && z.status !== 'ARCHIVED');
  const restaurantsOf = (center) => S().restaurants.filter((r) => r.centerId === center.id && r.status !== 'ARCHIVED');
  const stampCourier = (c) => {
    c.dispatchSettingsUpdatedAt = nextVersion(c.dispatchSettingsUpdatedAt ?? c.updatedAt);
  };

  const settingsRow = (center, c) => {
    const own = c.dispatchSettingsOverride ?? {};
    const d = courierDispatchDefaults(center);
    const zoneIds = c.operationZoneIds ?? [];
    const pool = center.specialOrderPoolCourierIds ?? [];
    return {
      courierId: c.id, fullName: c.fullName ?? c.name, availability: c.availability ?? 'OFFLINE', simulated: c.simulated === true || c.isTest === true,
      cashOrdersEnabled: collects(S(), c, 'CASH'), posOrdersEnabled: collects(S(), c, 'POS'),
      courierPoolEnabled: has(own, 'courierPoolEnabled') ? own.courierPoolEnabled : true,
      specialOrderPool: pool.includes(c.id),
      automaticDispatchEnabled: !(c.automaticOfferControl?.paused === true),
      offShiftWorkEnabled: has(own, 'offShiftWorkEnabled') ? own.offShiftWorkEnabled : true, // allowed unless the courier's own value says no
      mainServiceAreaEnabled: c.mainServiceAreaEnabled ?? zoneIds.length === 0,
      zoneIds,
      maxActivePackages: has(own, 'maxActivePackages') ? own.maxActivePackages : center.maxActivePackagesPerCourier ?? center.automaticOfferSettings?.maxPackagesPerCourier ?? 3,
      tariff: has(own, 'tariff') ? own.tariff : d.tariff,
      returnServiceExtraKurus: returnExtra(has(own, 'returnPricing') ? own.returnPricing : d.returnPricing),
      blockedRestaurantIds: own.blockedRestaurantIds ?? [],
      ownMaxActivePackages: has(own, 'maxActivePackages'), ownTariff: has(own, 'tariff'), ownReturnPricing: has(own, 'returnPricing'),
    };
  };
  const listOf = (center) => ({
    couriers: couriersOf(center).map((c) => settingsRow(center, c)),
    zones: zonesOf(center).map((z) => ({ id: z.id, name: z.name })),
    restaurants: restaurantsOf(center).map((r) => ({ id: r.id, name: r.name })),
  });

  route('GET', '/centers/{id}/couriers/settings', ({ user, params }) => dataReply(listOf(centerOf(user, params.id))));

  route('GET', '/centers/{id}/courier-dispatch-settings', ({ user, params }) => dataReply(courierDispatchDefaults(centerOf(user, params.id))));

  route('PATCH', '/centers/{id}/courier-dispatch-settings', ({ user, params, body }) => {
    if (!isObject(body)) throw badRequest('İstek gövdesi geçersiz.');
    staff(user);
    const center = centerOf(user, params.id);
    const d = courierDispatchDefaults(center);
    if (body.expectedUpdatedAt !== d.updatedAt) {
      throw conflict('Kurye ayarları bu arada değişti. Sayfayı yenileyip tekrar deneyin.', 'COURIER_DISPATCH_SETTINGS_VERSION_CONFLICT');
    }
    // Everything is checked before anything is written.
    const next = { ...d };
    const dropped = [];
    for (const key of ['cashOrdersEnabled', 'posOrdersEnabled']) {
      if (key in body) {
        if (typeof body[key] !== 'boolean') throw badRequest('Açık ya da kapalı olmalı.');
        next[key] = body[key];
        dropped.push(key);
      }
    }
    if ('returnPricing' in body) {
      const p = body.returnPricing;
      if (p !== null && !(isObject(p) && isObject(p.withReturn) && ['ORDER_FEE', 'NONE'].includes(p.withReturn.mode))) throw badRequest('İade ücreti geçersiz.');
      if (p !== null) int(p.withReturn.extraKurus ?? 0, 0, 10000000, 'İade ücreti geçersiz.');
      next.returnPricing = p;
      dropped.push('returnPricing');
    }
    if ('tariff' in body) {
      const t = body.tariff;
      if (!isObject(t)) throw badRequest('Hak ediş geçersiz.');
      // a partial tariff: the members sent replace those, the others stay
      const merged = { ...d.tariff };
      if ('baseFeeKurus' in t) merged.baseFeeKurus = int(t.baseFeeKurus, 0, 10000000, 'Hak ediş geçersiz.');
      if ('perKilometerKurus' in t) merged.perKilometerKurus = int(t.perKilometerKurus, 0, 1000000, 'Kilometre ücreti geçersiz.');
      if ('distancePricing' in t) {
        if (t.distancePricing !== null && !isObject(t.distancePricing)) throw badRequest('Mesafe fiyatı geçersiz.');
        merged.distancePricing = t.distancePricing;
      }
      if ('distanceBands' in t) merged.distanceBands = checkedBands(t.distanceBands);
      for (const key of EXTRAS) if (key in t) merged[key] = int(t[key], 0, 10000000, 'Tutar geçersiz.');
      next.tariff = merged;
      dropped.push('tariff');
    }
    const clearsCapacity = 'maxActivePackages' in body;
    if (clearsCapacity && body.maxActivePackages !== null) throw badRequest('Kapasite merkez ayarından değiştirilir.');
    if (!dropped.length && !clearsCapacity) throw badRequest('Değişiklik yok.');
    Object.assign(d, next);
    const couriers = couriersOf(center);
    for (const c of couriers) {
      const own = c.dispatchSettingsOverride;
      if (!own) continue;
      let touched = false;
      if (clearsCapacity && 'maxActivePackages' in own) { delete own.maxActivePackages; touched = true; }
      if (body.applyToAllCouriers === true) {
        for (const key of dropped) if (key in own) { delete own[key]; touched = true; }
      }
      if (touched) stampCourier(c);
    }
    d.updatedAt = nextVersion(d.updatedAt);
    return dataReply(d);
  });

  route('POST', '/centers/{id}/couriers/bulk-settings', ({ user, params, body }) => {
    if (!isObject(body)) throw badRequest('İstek gövdesi geçersiz.');
    staff(user);
    const center = centerOf(user, params.id);
    const couriers = couriersOf(center);
    const keys = Object.keys(body);
    if (keys.length !== 1) throw badRequest('Bir seferde tek bir ayar değiştirilebilir.');
    const [key] = keys;
    const value = body[key];
    if (BULK_SWITCHES.includes(key)) {
      if (typeof value !== 'boolean') throw badRequest('Açık ya da kapalı olmalı.');
      if (key === 'specialOrderPool') {
        center.specialOrderPoolCourierIds = value ? couriers.map((c) => c.id) : [];
        center.specialOrderPoolUpdatedAt = nextVersion(center.specialOrderPoolUpdatedAt);
      }
      for (const c of couriers) {
        if (key === 'courierPoolEnabled' || key === 'offShiftWorkEnabled') {
          c.dispatchSettingsOverride = { ...(c.dispatchSettingsOverride ?? {}), [key]: value };
          stampCourier(c);
        } else if (key === 'automaticDispatchEnabled') {
          const control = c.automaticOfferControl ?? { paused: false, version: 0 };
          if (control.paused === !value) continue;
          c.automaticOfferControl = { paused: !value, version: (control.version ?? 0) + 1, reason: null, changedAt: new Date().toISOString() };
        } else if (key === 'mainServiceAreaEnabled') {
          c.mainServiceAreaEnabled = value;
        }
      }
    } else if (key === 'zone') {
      if (!isObject(value) || typeof value.zoneId !== 'string' || typeof value.enabled !== 'boolean') throw badRequest('Bölge isteği geçersiz.');
      if (!zonesOf(center).some((z) => z.id === value.zoneId)) throw notFound('Bölge bulunamadı.', 'ZONE_NOT_FOUND');
      for (const c of couriers) {
        const ids = new Set(c.operationZoneIds ?? []);
        if (value.enabled) ids.add(value.zoneId); else ids.delete(value.zoneId);
        c.operationZoneIds = [...ids];
      }
    } else if (key === 'restaurant') {
      if (!isObject(value) || typeof value.restaurantId !== 'string' || typeof value.enabled !== 'boolean') throw badRequest('Restoran isteği geçersiz.');
      if (!restaurantsOf(center).some((r) => r.id === value.restaurantId)) throw notFound('Restoran bulunamadı.', 'RESTAURANT_NOT_FOUND');
      for (const c of couriers) {
        const blocked = new Set(c.dispatchSettingsOverride?.blockedRestaurantIds ?? []);
        if (value.enabled) blocked.delete(value.restaurantId); else blocked.add(value.restaurantId);
        c.dispatchSettingsOverride = { ...(c.dispatchSettingsOverride ?? {}), blockedRestaurantIds: [...blocked] };
        stampCourier(c);
      }
    } else {
      throw badRequest('Bilinmeyen ayar.');
    }
    return dataReply(listOf(center));
  });
}
