// The change operations described by the input schemas of the desktop's contracts asset
// (the order commands that the orders module answers itself, cancel, unassign and the
// courier pool, stay there):
// each body is checked against its schema (undeclared members are refused), versions
// and update stamps are compared (409 with a Turkish sentence on a mismatch), the state
// changes so the next read shows it, and a live event tells the open windows.
import { readFileSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { ApiError, badRequest, forbidden, notFound, conflict, dataReply, isoNow, isObject } from '../http.js';
import { ACTIVE_STATUSES } from '../seed.js';
import { dispatchSettingsOf } from './couriers.js';

const ASSET = new URL('../../../assets/contracts.json', import.meta.url);
export const CONTRACTS = JSON.parse(readFileSync(ASSET, 'utf8'));

const LABELS = {
  reason: 'Gerekçe', courierPayKurus: 'Kurye ücreti', expectedVersion: 'Sipariş sürümü', expectedOrderVersion: 'Sipariş sürümü',
  collectionMethod: 'Tahsilat yöntemi', collectionAmountKurus: 'Tahsilat tutarı', orderAmountKurus: 'Sipariş tutarı',
  deliveryFeeKurus: 'Teslimat ücreti', courierEarningKurus: 'Kurye kazancı', title: 'Başlık', body: 'Metin', audience: 'Hedef kitle',
  priority: 'Öncelik', centerId: 'Merkez', fullName: 'Ad soyad', email: 'E-posta', password: 'Şifre', centerStaffRole: 'Yetki',
  phone: 'Telefon', courierId: 'Kurye', restaurantName: 'Restoran adı', accountFullName: 'Hesap sahibi', pickupAddress: 'Alım adresi',
  additionalMinutes: 'Ek süre', preparationMinutes: 'Hazırlık süresi', automaticHoldMinutes: 'Otomatik bekletme',
  maxActivePackagesPerCourier: 'Kurye başına paket', orderIds: 'Siparişler', enabled: 'Durum', zoneMatchMode: 'Alan kontrolü',
  action: 'İşlem', minutes: 'Dakika', note: 'Not', status: 'Durum',
};
const label = (name) => LABELS[name] ?? name;

const sameScalar = (a, b) => (typeof a === 'number' && typeof b === 'number' ? a === b : a === b);

function selectVariant(schema, value) {
  const variants = (schema.oneOf ?? []).filter(isObject);
  if (!variants.length) return schema;
  if (variants.every((v) => 'const' in v)) return variants.find((v) => sameScalar(v.const, value)) ?? variants[0];
  const d = typeof schema.discriminator === 'string' ? schema.discriminator : 'action';
  const wanted = isObject(value) ? value[d] ?? null : null;
  return variants.find((v) => (v.properties?.[d]?.const ?? null) === wanted) ?? variants[0];
}

/** The first problem of a value against a schema as a Turkish sentence, or null. */
export function problemOf(schema, value, name = 'İstek') {
  const l = label(name);
  if (value === null || value === undefined) return schema.nullable || schema.optional ? null : `${l}: Bu alan gerekli.`;
  if (Array.isArray(schema.oneOf)) {
    const variants = schema.oneOf.filter(isObject);
    return variants.some((v) => problemOf(v, value, name) === null) ? null : `${l}: Seçilen değer geçersiz.`;
  }
  if ('const' in schema && !sameScalar(schema.const, value)) return `${l}: Değer geçersiz.`;
  if (Array.isArray(schema.enum) && !schema.enum.some((e) => sameScalar(e, value))) return `${l}: Bir seçim yapın.`;
  const min = typeof schema.min === 'number' ? schema.min : null;
  const max = typeof schema.max === 'number' ? schema.max : null;
  switch (schema.type) {
    case 'object': {
      if (!isObject(value)) return `${l}: Bilgileri tamamlayın.`;
      const props = isObject(schema.properties) ? schema.properties : {};
      for (const key of Object.keys(value)) {
        if (!(key in props)) return `${label(key)}: Bu alan bu işlemde kullanılamaz.`;
      }
      for (const [key, sub] of Object.entries(props)) {
        const s = isObject(sub) ? sub : {};
        if (!(key in value) && s.optional) continue;
        const p = problemOf(s, value[key], key);
        if (p) return p;
      }
      return null;
    }
    case 'array': {
      if (!Array.isArray(value)) return `${l}: Liste geçersiz.`;
      if (min !== null && value.length < min) return `${l}: En az ${min} kayıt gerekli.`;
      if (max !== null && value.length > max) return `${l}: En fazla ${max} kayıt olabilir.`;
      for (const item of value) {
        const p = problemOf(isObject(schema.items) ? schema.items : {}, item, name);
        if (p) return p;
      }
      return null;
    }
    case 'integer':
    case 'number':
      if (typeof value !== 'number' || !Number.isFinite(value)) return `${l}: Geçerli bir sayı girin.`;
      if (schema.type === 'integer' && !Number.isInteger(value)) return `${l}: Tam sayı girin.`;
      if (min !== null && (value < min || (schema.exclusiveMin === true && value === min))) return `${l}: En az ${min} olmalı.`;
      if (max !== null && value > max) return `${l}: En fazla ${max} olabilir.`;
      return null;
    case 'boolean':
      return typeof value === 'boolean' ? null : `${l}: Açık veya kapalı seçin.`;
    case 'string':
      if (typeof value !== 'string') return `${l}: Metin girin.`;
      if (min !== null && value.trim().length < min) return `${l}: En az ${min} karakter gerekli.`;
      if (max !== null && value.length > max) return `${l}: En fazla ${max} karakter olabilir.`;
      if (schema.format === 'email' && !/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(value)) return `${l}: Geçerli bir e-posta girin.`;
      if (schema.format === 'datetime' && Number.isNaN(Date.parse(value))) return `${l}: Geçerli tarih seçin.`;
      return null;
    default:
      return null;
  }
}

/** The body checked against the named schema (its selected variant); throws 400. */
export function checked(schemaName, body) {
  const schema = CONTRACTS[schemaName];
  if (!isObject(schema)) throw new ApiError(500, 'Sunucuda beklenmeyen bir hata oluştu.', 'SCHEMA_MISSING');
  if (!isObject(body)) throw badRequest('İstek gövdesi bir JSON nesnesi olmalı.', 'INVALID_BODY');
  const variant = selectVariant(schema, body);
  const problem = problemOf(Array.isArray(schema.oneOf) ? variant : schema, body);
  if (problem) throw badRequest(problem);
  return body;
}

const ORDER_CHANGED = 'Sipariş bu arada değişti. Sayfayı yenileyip tekrar deneyin.';
const RECORD_CHANGED = 'Kayıt bu arada değişti. Sayfayı yenileyip tekrar deneyin.';

export function register({ route }, { S, svc, centerScope, centerOf, isOwner, canWriteFinance }) {
  const emit = (type, payload, centerId) => svc.hub.emit(type, payload, { organizationId: centerId });

  const orderOf = (user, id) => {
    const order = S().orders.find((o) => o.id === id);
    if (!order) throw notFound('Sipariş bulunamadı.', 'ORDER_NOT_FOUND');
    centerScope(user, order.centerId);
    return order;
  };
  const courierOf = (user, id) => {
    const courier = S().couriers.find((c) => c.id === id && c.status !== 'REMOVED');
    if (!courier) throw notFound('Kurye bulunamadı.', 'COURIER_NOT_FOUND');
    centerScope(user, courier.centerId);
    return courier;
  };
  const restaurantOf = (user, id) => {
    const restaurant = S().restaurants.find((r) => r.id === id);
    if (!restaurant) throw notFound('Restoran bulunamadı.', 'RESTAURANT_NOT_FOUND');
    centerScope(user, restaurant.centerId);
    return restaurant;
  };
  const expectVersion = (order, version) => {
    if (version !== undefined && version !== order.version) throw conflict(ORDER_CHANGED, 'ORDER_VERSION_CONFLICT');
  };
  const expectStamp = (record, field, stamp) => {
    if (stamp !== undefined && stamp !== null && stamp !== (record[field] ?? null)) throw conflict(RECORD_CHANGED, 'VERSION_CONFLICT');
  };
  const requireActive = (order) => {
    if (!ACTIVE_STATUSES.has(order.status)) throw conflict('Sipariş artık aktif değil.', 'ORDER_NOT_ACTIVE');
  };
  const expectCenterStamp = (center, stamp) => {
    if (stamp !== undefined && stamp !== (center.updatedAt ?? null)) {
      throw conflict(RECORD_CHANGED, 'CENTER_VERSION_CONFLICT');
    }
  };
  const requireOwner = (user) => {
    if (!isOwner(user)) throw forbidden();
  };
  const touch = (record) => { record.updatedAt = isoNow(); };
  const bump = (order) => { order.version += 1; touch(order); };
  const newId = (prefix) => `${prefix}_${randomBytes(6).toString('hex')}`;

  // ---- orders ----
  route('POST', '/orders/{id}/financial-corrections', ({ user, params, body }) => {
    const b = checked('CorrectOrderFinancialDetailsInputSchema', body);
    if (!canWriteFinance(user)) throw forbidden('Bu hesap tutar düzeltemez.', 'FINANCE_FORBIDDEN');
    const order = orderOf(user, params.id);
    expectVersion(order, b.expectedVersion);
    order.collectionMethod = b.collectionMethod;
    order.collectionAmountKurus = b.collectionAmountKurus;
    if (b.orderAmountKurus !== undefined) order.totalKurus = b.orderAmountKurus;
    order.deliveryFeeKurus = b.deliveryFeeKurus;
    order.courierEarningKurus = b.courierEarningKurus;
    bump(order);
    emit('order.updated', { orderId: order.id, version: order.version }, order.centerId);
    return dataReply(order);
  });

  route('POST', '/orders/{id}/preparation-extension', ({ user, params, body }) => {
    const b = checked('ExtendOrderPreparationInputSchema', body);
    const order = orderOf(user, params.id);
    expectVersion(order, b.expectedVersion);
    requireActive(order);
    order.readyAt = new Date(Date.parse(order.readyAt ?? order.createdAt) + b.additionalMinutes * 60000).toISOString();
    bump(order);
    emit('order.updated', { orderId: order.id, version: order.version }, order.centerId);
    return dataReply(order);
  });

  route('POST', '/orders/{id}/preparation-time', ({ user, params, body }) => {
    const b = checked('SetOrderPreparationTimeInputSchema', body);
    const order = orderOf(user, params.id);
    expectVersion(order, b.expectedVersion);
    requireActive(order);
    order.readyAt = new Date(Date.parse(order.createdAt) + b.preparationMinutes * 60000).toISOString();
    bump(order);
    emit('order.updated', { orderId: order.id, version: order.version }, order.centerId);
    return dataReply(order);
  });

  route('PATCH', '/orders/{id}/automatic-offer-settings', ({ user, params, body }) => {
    const b = checked('UpdateOrderAutomaticOfferSettingsInputSchema', body);
    const order = orderOf(user, params.id);
    expectVersion(order, b.expectedVersion);
    requireActive(order);
    order.automaticOfferHoldUntil = b.action === 'HOLD' ? new Date(Date.now() + b.minutes * 60000).toISOString() : null;
    bump(order);
    emit('order.updated', { orderId: order.id, version: order.version }, order.centerId);
    return dataReply(order);
  });

  route('POST', '/orders/{id}/return', ({ user, params, body }) => {
    const b = checked('UpdateOrderReturnInputSchema', body);
    const order = orderOf(user, params.id);
    expectVersion(order, b.expectedVersion);
    const next = { REQUEST_RETURN: 'REQUESTED', START_RETURN: 'IN_PROGRESS', COMPLETE_RETURN: 'COMPLETED', CLOSE_WITHOUT_RETURN: 'CLOSED', RESUME_DELIVERY: null }[b.action];
    order.returnStatus = next;
    order.returnNote = b.reason ?? b.note ?? null;
    bump(order);
    emit('order.updated', { orderId: order.id, version: order.version }, order.centerId);
    return dataReply(order);
  });

  // ---- centre settings ----
  route('PATCH', '/centers/{id}/courier-capacity', ({ user, params, body }) => {
    const b = checked('UpdateCourierCapacityInputSchema', body);
    requireOwner(user);
    const center = centerOf(user, params.id);
    expectCenterStamp(center, b.expectedUpdatedAt);
    center.maxActivePackagesPerCourier = b.maxActivePackagesPerCourier;
    center.automaticOfferSettings = { ...(center.automaticOfferSettings ?? {}), maxPackagesPerCourier: b.maxActivePackagesPerCourier };
    touch(center);
    emit('center.updated', { centerId: center.id }, center.id);
    return dataReply(center);
  });

  route('PATCH', '/centers/{id}/zone-match-mode', ({ user, params, body }) => {
    const b = checked('UpdateOperationZoneMatchModeInputSchema', body);
    requireOwner(user);
    const center = centerOf(user, params.id);
    expectCenterStamp(center, b.expectedUpdatedAt);
    center.zoneMatchMode = b.zoneMatchMode;
    touch(center);
    emit('center.updated', { centerId: center.id }, center.id);
    return dataReply(center);
  });

  route('PATCH', '/restaurants/agreements', ({ user, body }) => {
    const b = checked('UpdateAllRestaurantAgreementsInputSchema', body);
    requireOwner(user);
    const center = centerOf(user, b.centerId);
    const restaurants = S().restaurants.filter((r) => r.centerId === center.id);
    for (const r of restaurants) {
      r.deliveryFeeKurus = b.deliveryFeeKurus;
      if (b.deliveryFeeDistanceBands !== undefined) r.deliveryFeeDistanceBands = b.deliveryFeeDistanceBands;
      touch(r);
    }
    center.deliveryFeeKurus = b.deliveryFeeKurus;
    emit('restaurant.updated', { restaurantIds: restaurants.map((r) => r.id) }, center.id);
    return dataReply({ updated: restaurants.length, deliveryFeeKurus: b.deliveryFeeKurus });
  });

  route('PATCH', '/couriers/{id}/dispatch-settings', ({ user, params, body }) => {
    const b = checked('UpdateCourierDispatchSettingsInputSchema', body);
    requireOwner(user);
    const courier = courierOf(user, params.id);
    // The settings answer the courier's own stamp until they were first written.
    expectStamp({ stamp: courier.dispatchSettingsUpdatedAt ?? courier.updatedAt }, 'stamp', b.expectedUpdatedAt);
    const { expectedUpdatedAt, ...settings } = b;
    courier.dispatchSettingsOverride = { ...(courier.dispatchSettingsOverride ?? {}), ...settings };
    courier.dispatchSettingsUpdatedAt = isoNow();
    touch(courier);
    emit('courier.updated', { courierId: courier.id }, courier.centerId);
    return dataReply(dispatchSettingsOf(S(), courier));
  });

  // ---- accounts ----
  route('POST', '/center/accounts/staff', ({ user, body }) => {
    const b = checked('CreateCenterStaffInputSchema', body);
    requireOwner(user);
    const center = centerOf(user, b.centerId);
    if (svc.auth.byEmail(b.email)) throw conflict('Bu e-posta adresiyle kayıtlı bir hesap var.', 'EMAIL_ALREADY_REGISTERED');
    const account = {
      id: newId('usr'), role: 'CENTER_STAFF', centerStaffRole: b.centerStaffRole, centerId: center.id, fullName: b.fullName.trim(),
      email: b.email.trim(), password: b.password, status: 'ACTIVE', createdAt: isoNow(), updatedAt: isoNow(),
    };
    svc.auth.users.push(account);
    const { password, ...shown } = account;
    return dataReply(shown, 201);
  });

  route('PATCH', '/center/accounts/staff/{id}', ({ user, params, body }) => {
    const b = checked('UpdateCenterStaffInputSchema', body);
    requireOwner(user);
    const account = svc.auth.users.find((u) => u.id === params.id && u.role === 'CENTER_STAFF');
    if (!account) throw notFound('Alt hesap bulunamadı.', 'STAFF_NOT_FOUND');
    centerScope(user, account.centerId);
    expectStamp(account, 'updatedAt', b.expectedUpdatedAt);
    account.fullName = b.fullName.trim();
    account.centerStaffRole = b.centerStaffRole;
    if (b.status !== undefined) account.status = b.status;
    if (b.password !== undefined) account.password = b.password;
    account.updatedAt = isoNow();
    const { password, ...shown } = account;
    return dataReply(shown);
  });

  route('POST', '/center/accounts/couriers', ({ user, body }) => {
    const b = checked('CreateCourierAccountInputSchema', body);
    requireOwner(user);
    const center = centerOf(user, b.centerId);
    if (svc.auth.byEmail(b.email)) throw conflict('Bu e-posta adresiyle kayıtlı bir hesap var.', 'EMAIL_ALREADY_REGISTERED');
    const memberNumber = Math.max(0, ...S().couriers.map((c) => c.memberNumber ?? 0)) + 1;
    const courier = {
      id: `cur_${String(memberNumber).padStart(3, '0')}`, centerId: center.id, fullName: b.fullName.trim(), memberNumber,
      phone: b.phone.trim(), email: b.email.trim(), status: 'ACTIVE', availability: 'OFFLINE', vehicleType: 'MOTORCYCLE',
      profileImageUrl: null, currentLocation: null, offerSuppression: null, finishShiftRequestedAt: null,
      dispatchSettingsOverride: null, dispatchSettingsUpdatedAt: null, automaticOfferControl: { paused: false, version: 1 },
      routePlan: { revision: 1, stops: [] }, cashBalanceKurus: 0, earningsKurus: 0, createdAt: isoNow(), updatedAt: isoNow(),
    };
    S().couriers.push(courier);
    emit('courier.updated', { courierId: courier.id }, center.id);
    return dataReply(courier, 201);
  });

  route('PATCH', '/center/accounts/couriers/{id}', ({ user, params, body }) => {
    const b = checked('UpdateCenterManagedCourierAccountInputSchema', body);
    requireOwner(user);
    const courier = courierOf(user, params.id);
    expectStamp(courier, 'updatedAt', b.expectedUpdatedAt);
    courier.fullName = b.fullName.trim();
    courier.phone = b.phone.trim();
    if (b.email !== undefined) courier.email = b.email.trim();
    if (b.accountFullName !== undefined) courier.accountFullName = b.accountFullName.trim();
    touch(courier);
    emit('courier.updated', { courierId: courier.id }, courier.centerId);
    return dataReply(courier);
  });

  route('POST', '/center/accounts/couriers/{id}/remove', ({ user, params, body }) => {
    checked('RemoveCenterManagedAccountInputSchema', body);
    requireOwner(user);
    const courier = courierOf(user, params.id);
    if (S().orders.some((o) => o.activeCourierId === courier.id && ACTIVE_STATUSES.has(o.status))) {
      throw conflict('Kuryenin üzerinde aktif paket var; önce paketleri başka kuryeye verin.', 'COURIER_HAS_ACTIVE_ORDERS');
    }
    S().couriers.splice(S().couriers.indexOf(courier), 1);
    emit('courier.updated', { courierId: courier.id, removed: true }, courier.centerId);
    return dataReply({ id: courier.id, removed: true });
  });

  route('POST', '/center/accounts/restaurants', ({ user, body }) => {
    const b = checked('CreateResolvedRestaurantAccountInputSchema', body);
    requireOwner(user);
    const center = centerOf(user, b.centerId);
    if (svc.auth.byEmail(b.email)) throw conflict('Bu e-posta adresiyle kayıtlı bir hesap var.', 'EMAIL_ALREADY_REGISTERED');
    const restaurant = {
      id: `rst_${String(S().restaurants.length + 1).padStart(3, '0')}`, centerId: center.id, name: b.restaurantName.trim(),
      status: 'ACTIVE', phone: b.phone.trim(), pickupAddress: b.pickupAddress, balanceKurus: 0, agreementStatus: 'ACTIVE',
      integration: null, createdAt: isoNow(), updatedAt: isoNow(),
    };
    S().restaurants.push(restaurant);
    emit('restaurant.updated', { restaurantId: restaurant.id }, center.id);
    return dataReply(restaurant, 201);
  });

  route('PATCH', '/center/accounts/restaurants/{id}', ({ user, params, body }) => {
    const b = checked('UpdateCenterManagedRestaurantAccountInputSchema', body);
    requireOwner(user);
    const restaurant = restaurantOf(user, params.id);
    expectStamp(restaurant, 'updatedAt', b.expectedUpdatedAt);
    restaurant.name = b.restaurantName.trim();
    if (b.phone !== undefined) restaurant.phone = b.phone.trim();
    if (b.pickupAddress !== undefined) restaurant.pickupAddress = b.pickupAddress;
    touch(restaurant);
    emit('restaurant.updated', { restaurantId: restaurant.id }, restaurant.centerId);
    return dataReply(restaurant);
  });

  // ---- messages ----
  route('POST', '/courier-support', ({ user, body }) => {
    const b = checked('CreateCourierSupportThreadInputSchema', body);
    const courier = courierOf(user, b.courierId);
    const existing = S().supportThreads.find((t) => t.courierId === courier.id && t.status === 'OPEN');
    const thread = existing ?? {
      id: newId('sup'), centerId: courier.centerId, courierId: courier.id, courierName: courier.fullName,
      unreadMessageCount: 0, status: 'OPEN',
    };
    thread.lastMessagePreview = b.body.trim();
    thread.lastMessageAt = isoNow();
    if (!existing) S().supportThreads.push(thread);
    emit('courier.support.updated', { threadId: thread.id, courierId: courier.id, action: 'MESSAGE', senderRole: 'CENTER_STAFF' }, courier.centerId);
    return dataReply(thread, existing ? 200 : 201);
  });

  route('POST', '/broadcast-notifications', ({ user, body }) => {
    const b = checked('CreateBroadcastNotificationInputSchema', body);
    requireOwner(user);
    S().broadcasts ??= [];
    const broadcast = {
      id: newId('brc'), centerId: user.centerId ?? null, title: b.title.trim(), body: b.body.trim(), audience: b.audience,
      priority: b.priority, createdAt: isoNow(), createdByUserId: user.id,
    };
    S().broadcasts.push(broadcast);
    return dataReply(broadcast, 201);
  });

  // ---- statement spreadsheets ----
  const exportsMade = new Map();
  route('POST', '/statements/exports', ({ user, body }) => {
    if (!isObject(body)) throw badRequest('İstek gövdesi bir JSON nesnesi olmalı.', 'INVALID_BODY');
    const periods = new Set(['TODAY', 'YESTERDAY', 'THIS_WEEK', 'THIS_MONTH', 'LAST_MONTH', 'CUSTOM']);
    if (!periods.has(body.period)) throw badRequest('Dönem geçersiz.', 'INVALID_PERIOD');
    if (body.period === 'CUSTOM') {
      const from = Date.parse(body.from);
      const to = Date.parse(body.to);
      if (Number.isNaN(from) || Number.isNaN(to) || to < from) throw badRequest('Tarih aralığı geçersiz.', 'INVALID_RANGE');
      if ((to - from) / 86400000 + 1 > 366) throw badRequest('En fazla 1 yıl seçebilirsiniz.', 'RANGE_TOO_LONG');
    }
    const id = randomBytes(12).toString('hex');
    exportsMade.set(id, { ...body, userId: user.id, createdAt: isoNow() });
    return dataReply({ path: `/statements/exports/${id}/download`, expiresAt: isoNow(Date.now() + 15 * 60000) }, 201);
  });
  route('GET', '/statements/exports/{id}/download', ({ params }) => {
    const made = exportsMade.get(params.id);
    if (!made) throw notFound('Dosya bulunamadı veya süresi doldu.', 'EXPORT_NOT_FOUND');
    const text = `Dönem;${made.period}\nBaşlangıç;${made.from ?? ''}\nBitiş;${made.to ?? ''}\nTür;${made.kind ?? ''}\n`;
    return { status: 200, headers: { 'content-type': 'text/csv; charset=utf-8', 'content-disposition': `attachment; filename="ekstre-${params.id.slice(0, 8)}.csv"` }, body: Buffer.from(`\ufeff${text}`, 'utf8') };
  }, { auth: false });

}
