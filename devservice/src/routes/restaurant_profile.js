// One restaurant's own settings, its marketplace connections and its membership of the
// centre: PATCH of the record's sections with a version check on `updatedAt`, the
// connections list and the lifecycle actions (activate, suspend, remove).
import { badRequest, conflict, forbidden, notFound, dataReply, isoNow, isObject } from '../http.js';

const STALE = 'Restoran bilgileri bu arada değişti. Sayfayı yenileyip tekrar deneyin.';

// A new stamp that is never equal to the one it replaces.
function touch(record) {
  let stamp = isoNow();
  if (stamp === record.updatedAt) stamp = isoNow(Date.parse(stamp) + 1);
  record.updatedAt = stamp;
}

const CONNECTIONS = {
  rst_001: [
    { id: 'cnx_001_y', provider: 'YEMEKSEPETI', status: 'ACTIVE', storeOpen: true },
    { id: 'cnx_001_g', provider: 'GETIR_YEMEK', status: 'ACTIVE', storeOpen: false },
  ],
  rst_002: [{ id: 'cnx_002_y', provider: 'YEMEKSEPETI', status: 'ACTIVE' }],
  rst_003: [{ id: 'cnx_003_t', provider: 'MIGROS_YEMEK', status: 'PENDING' }],
};

export function register({ route }, { svc, S, isOwner, canWriteFinance, centerScope, requireObject }) {
  const restaurantOf = (user, id) => {
    const restaurant = S().restaurants.find((r) => r.id === id);
    if (!restaurant) throw notFound('Restoran bulunamadı.', 'RESTAURANT_NOT_FOUND');
    centerScope(user, restaurant.centerId);
    return restaurant;
  };
  const emit = (restaurant) => svc.hub.emit('restaurant.updated', { restaurantId: restaurant.id }, { organizationId: restaurant.centerId });
  const staff = (user) => {
    if (!['OWNER', 'OPERATIONS', undefined].includes(user.centerStaffRole) && user.role !== 'GLOBAL_ADMIN') throw forbidden();
  };

  function section(name, apply) {
    route('PATCH', `/restaurants/{id}/${name}`, ({ user, params, body }) => {
      const b = requireObject(body);
      const restaurant = restaurantOf(user, params.id);
      if (b.expectedUpdatedAt !== undefined && b.expectedUpdatedAt !== restaurant.updatedAt) throw conflict(STALE, 'VERSION_CONFLICT');
      apply(restaurant, b, user);
      touch(restaurant);
      emit(restaurant);
      return dataReply(restaurant);
    });
  }

  const text = (value, min, max, message) => {
    if (typeof value !== 'string' || value.trim().length < min || value.trim().length > max) throw badRequest(message);
    return value.trim();
  };

  section('profile', (r, b, user) => {
    staff(user);
    if (b.name !== undefined) r.name = text(b.name, 2, 160, 'Restoran adı 2–160 karakter olmalı.');
    if (b.phone !== undefined) {
      const phone = text(b.phone, 1, 40, 'Telefon numarasını kontrol edin.');
      const digits = phone.replace(/\D/g, '').length;
      if (digits < 10 || digits > 13) throw badRequest('Telefon numarasını kontrol edin.');
      r.phone = phone;
    }
    if (b.pickupAddress !== undefined) {
      if (!isObject(b.pickupAddress) || typeof b.pickupAddress.fullText !== 'string') throw badRequest('Adres geçersiz.');
      r.pickupAddress = { ...b.pickupAddress };
    }
  });
  section('automatic-offer-settings', (r, b, user) => {
    staff(user);
    if (typeof b.enabled !== 'boolean') throw badRequest('enabled alanı gerekli.');
    r.automaticOfferEnabled = b.enabled;
    if (Number.isInteger(b.priority)) r.automaticOfferPriority = b.priority;
  });
  section('delivery-settings', (r, b, user) => {
    staff(user);
    for (const key of ['returnUndeliverableToRestaurant', 'centerCardPos', 'selfDeliveryEnabled']) {
      if (b[key] !== undefined) {
        if (typeof b[key] !== 'boolean') throw badRequest(`${key} açık ya da kapalı olmalı.`);
        r[key] = b[key];
      }
    }
    if (b.centerPreparationExtraMinutes !== undefined) {
      if (!Number.isInteger(b.centerPreparationExtraMinutes) || b.centerPreparationExtraMinutes < 0 || b.centerPreparationExtraMinutes > 180) throw badRequest('En fazla 180 dakika.');
      r.centerPreparationExtraMinutes = b.centerPreparationExtraMinutes;
    }
    if (b.operationNote !== undefined) {
      if (typeof b.operationNote !== 'string' || b.operationNote.length > 500) throw badRequest('En fazla 500 karakter.');
      r.operationNote = b.operationNote.trim();
    }
  });
  section('agreement', (r, b, user) => {
    if (!canWriteFinance(user)) throw forbidden('Anlaşmayı değiştirme yetkiniz yok.', 'FINANCE_FORBIDDEN');
    // The fee editor sends the delivery fee (with distance bands or null); the return
    // pricing editor sends returnPricing.
    if (b.deliveryFeeKurus !== undefined) {
      if (!Number.isInteger(b.deliveryFeeKurus) || b.deliveryFeeKurus < 0) throw badRequest('Hizmet bedeli geçersiz.');
      if (b.deliveryFeeDistanceBands != null && !Array.isArray(b.deliveryFeeDistanceBands)) throw badRequest('Mesafe dilimleri geçersiz.');
      r.deliveryFeeKurus = b.deliveryFeeKurus;
      r.deliveryFeeDistanceBands = b.deliveryFeeDistanceBands ?? null;
      if (b.returnPricing === undefined) return;
    }
    if (!isObject(b.returnPricing)) throw badRequest('İade fiyatı geçersiz.');
    r.returnPricing = b.returnPricing;
  });
  section('h3-dispatch-settings', (r, b, user) => {
    staff(user);
    const v = b.groupMaxExtraSeconds;
    if (v === null) delete r.h3GroupMaxExtraSeconds;
    else if (Number.isInteger(v) && v >= 0 && v <= 1800) r.h3GroupMaxExtraSeconds = v;
    else throw badRequest('0–30 dk arası tam sayı yazın.');
  });

  route('GET', '/integrations/restaurants/{id}/connections', ({ user, params }) => {
    const restaurant = restaurantOf(user, params.id);
    const list = (CONNECTIONS[restaurant.id] ?? []).map((c) => ({ ...c, restaurantId: restaurant.id, storeOpen: restaurant.status === 'ACTIVE' ? c.storeOpen : false }));
    // Both reply shapes of the service: a bare list, or the list under `items`.
    return dataReply(restaurant.id === 'rst_002' ? { items: list } : list);
  });

  const LIFECYCLE = { activate: 'ACTIVE', suspend: 'SUSPENDED', remove: 'ARCHIVED' };
  for (const [action, status] of Object.entries(LIFECYCLE)) {
    route('POST', `/center/accounts/restaurants/{id}/${action}`, ({ user, params, body }) => {
      if (!isOwner(user)) throw forbidden('Restoran üyeliğini değiştirme yetkiniz yok.', 'STAFF_FORBIDDEN');
      const restaurant = restaurantOf(user, params.id);
      const b = body === undefined ? {} : requireObject(body);
      if (b.reason !== undefined && typeof b.reason !== 'string') throw badRequest('Açıklama geçersiz.');
      if (restaurant.status === 'ARCHIVED') throw conflict('Restoran artık takip merkezinde değil.', 'RESTAURANT_ARCHIVED');
      restaurant.status = status;
      restaurant.statusReason = b.reason ?? null;
      touch(restaurant);
      emit(restaurant);
      return dataReply(restaurant);
    });
  }
}
