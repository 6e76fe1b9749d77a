// The centre's controls of automatic dispatch and its look back: the H3 dispatch settings
// (merged, with the pause lifted when dispatch is switched on), the courier-pool mode, the
// learned values with their approval, the special order pool and the log of drop-off
// address changes. Writes that carry a stale `expectedUpdatedAt` get 409.
import { ApiError, badRequest, dataReply, isObject } from '../http.js';

const FIELDS = {
  corridorSeconds: [0, 480], pickupReachSeconds: [0, 480], dropoffReachSeconds: [0, 480], boundaryReachSeconds: [0, 480],
  groupMaxExtraSeconds: [0, 1800], readyToleranceSeconds: [0, 600], reassignGainSeconds: [60, 1800], maxReassignments: [0, 5],
  courierCapacityPackages: [1, 50], capacityOverflowPackages: [0, 5], poolReachSeconds: [60, 3600],
};
const CLOCK = /^([01]\d|2[0-3]):[0-5]\d$/;
const stale = () => new ApiError(409, 'Ayarlar siz düzenlerken değişti. Güncel değerleri görüp tekrar deneyin.', 'CENTER_VERSION_CONFLICT');

/** A version later than the one before, even within the same millisecond. */
export function nextVersion(previous) {
  const at = Math.max(Date.now(), (Date.parse(previous ?? '') || 0) + 1);
  return new Date(at).toISOString();
}

function checkVersion(expected, current) {
  if (expected !== undefined && expected !== null && expected !== current) throw stale();
}

function validWindows(list) {
  if (!Array.isArray(list) || list.length > 12) return false;
  const seen = new Set();
  for (const w of list) {
    if (!isObject(w) || !CLOCK.test(w.start ?? '') || !CLOCK.test(w.end ?? '') || w.start === w.end) return false;
    if (w.action !== undefined && w.action !== 'ON' && w.action !== 'OFF') return false;
    const key = `${w.start}-${w.end}`;
    if (seen.has(key)) return false;
    seen.add(key);
  }
  return true;
}

export function register({ route }, { S, centerOf, requireObject }) {
  const settingsOf = (center) => (center.h3DispatchSettings ??= {});

  route('PATCH', '/centers/{id}/h3-dispatch-settings', ({ user, params, body }) => {
    const center = centerOf(user, params.id);
    const b = requireObject(body);
    checkVersion(b.expectedUpdatedAt, center.updatedAt);
    const changes = {};
    for (const [key, value] of Object.entries(b)) {
      if (key === 'expectedUpdatedAt') continue;
      if (key === 'enabled') {
        if (typeof value !== 'boolean') throw badRequest('Otomatik atama açık ya da kapalı olmalı.');
      } else if (key in FIELDS) {
        const [min, max] = FIELDS[key];
        if (!Number.isInteger(value) || value < min || value > max) throw badRequest(`${key} ${min} ile ${max} arasında olmalı.`);
      } else if (key === 'disabledZoneIds') {
        if (!Array.isArray(value) || value.some((z) => typeof z !== 'string')) throw badRequest('Bölge listesi geçersiz.');
      } else if (key === 'activeWindows') {
        if (!validWindows(value)) throw badRequest('Saat aralıkları geçersiz.');
      } else if (key === 'courierPoolAutoPublishDelayMinutes') {
        if (!Number.isInteger(value) || value < -60 || value > 120) throw badRequest('Havuza açma süresi -60 ile 120 dakika arasında olmalı.');
      } else {
        throw badRequest(`Bilinmeyen ayar: ${key}`);
      }
      changes[key] = value;
    }
    const settings = settingsOf(center);
    for (const [key, value] of Object.entries(changes)) {
      if (key === 'courierPoolAutoPublishDelayMinutes') {
        center.courierPoolAutoPublishDelayMinutes = value;
        center.courierPoolAutoPublishEnabled = true;
      } else {
        settings[key] = value;
      }
    }
    if (changes.enabled === true && center.automaticOfferControl?.paused) center.automaticOfferControl = { paused: false };
    center.updatedAt = nextVersion(center.updatedAt);
    return dataReply({
      ...settings,
      courierPoolAutoPublishEnabled: center.courierPoolAutoPublishEnabled ?? true,
      courierPoolAutoPublishDelayMinutes: center.courierPoolAutoPublishDelayMinutes ?? 10,
      updatedAt: center.updatedAt,
    });
  });

  route('PATCH', '/centers/{id}/courier-pool-mode', ({ user, params, body }) => {
    const center = centerOf(user, params.id);
    const b = requireObject(body);
    if (typeof b.enabled !== 'boolean') throw badRequest('Havuz modu açık ya da kapalı olmalı.');
    center.courierPoolModeEnabled = b.enabled;
    center.updatedAt = nextVersion(center.updatedAt);
    return dataReply({ id: center.id, courierPoolModeEnabled: center.courierPoolModeEnabled, updatedAt: center.updatedAt });
  });

  const learnedOf = (center) => {
    const all = (S().learnedValues ??= {});
    const doc = (all[center.id] ??= { approved: {}, proposal: { values: {}, computedAt: null } });
    const names = {};
    for (const r of S().restaurants) if (r.centerId === center.id) names[r.id] = r.name;
    return { approved: doc.approved, proposal: doc.proposal, restaurantNames: names, updatedAt: center.updatedAt };
  };

  route('GET', '/centers/{id}/h3-learned-values', ({ user, params }) => dataReply(learnedOf(centerOf(user, params.id))));

  route('POST', '/centers/{id}/h3-learned-values/approve', ({ user, params, body }) => {
    const center = centerOf(user, params.id);
    const b = requireObject(body);
    if (!Array.isArray(b.keys) || b.keys.length === 0 || b.keys.some((k) => typeof k !== 'string')) throw badRequest('Onaylanacak değerleri seçin.');
    checkVersion(b.expectedUpdatedAt, center.updatedAt);
    const doc = S().learnedValues[center.id];
    const proposed = doc.proposal.values ?? {};
    for (const key of b.keys) {
      if (key.startsWith('restaurant:')) {
        const id = key.slice('restaurant:'.length);
        const value = proposed.restaurantPrepDelaySeconds?.[id];
        if (typeof value !== 'number') throw badRequest('Bu değer için öneri yok.', 'NO_PROPOSAL');
        (doc.approved.restaurantPrepDelaySeconds ??= {})[id] = value;
        delete proposed.restaurantPrepDelaySeconds[id];
      } else {
        if (typeof proposed[key] !== 'number') throw badRequest('Bu değer için öneri yok.', 'NO_PROPOSAL');
        doc.approved[key] = proposed[key];
        delete proposed[key];
      }
    }
    center.updatedAt = nextVersion(center.updatedAt);
    return dataReply(learnedOf(center));
  });

  route('GET', '/centers/{id}/special-order-pool', ({ user, params }) => {
    const center = centerOf(user, params.id);
    const reply = { courierIds: center.specialOrderPoolCourierIds ?? [] };
    if (center.specialOrderPoolUpdatedAt) reply.updatedAt = center.specialOrderPoolUpdatedAt;
    return dataReply(reply);
  });

  route('PUT', '/centers/{id}/special-order-pool', ({ user, params, body }) => {
    const center = centerOf(user, params.id);
    const b = requireObject(body);
    if (!Array.isArray(b.courierIds) || b.courierIds.some((c) => typeof c !== 'string')) throw badRequest('Kurye listesi geçersiz.');
    const stored = center.specialOrderPoolUpdatedAt ?? null;
    if ((stored ?? null) !== (b.expectedUpdatedAt ?? null)) {
      throw new ApiError(409, 'Özel sipariş havuzu siz düzenlerken değişti. Pencereyi kapatıp yeniden açın.', 'SPECIAL_ORDER_POOL_CONFLICT');
    }
    const unknown = b.courierIds.find((id) => !S().couriers.some((c) => c.id === id && c.centerId === center.id));
    if (unknown) throw badRequest('Listede bu merkezin kuryesi olmayan biri var.', 'COURIER_NOT_FOUND');
    center.specialOrderPoolCourierIds = [...new Set(b.courierIds)];
    center.specialOrderPoolUpdatedAt = nextVersion(stored);
    center.updatedAt = nextVersion(center.updatedAt);
    return dataReply({ courierIds: center.specialOrderPoolCourierIds, updatedAt: center.specialOrderPoolUpdatedAt });
  });

  route('GET', '/centers/{id}/dropoff-address-changes', ({ user, params, query }) => {
    const center = centerOf(user, params.id);
    const limit = Math.min(100, Math.max(1, parseInt(query.limit ?? '50', 10) || 50));
    const newest = (S().dropoffAddressChanges ?? []).filter((c) => c.centerId === center.id).slice().reverse();
    let start = 0;
    if (query.before) {
      const at = newest.findIndex((c) => c.id === query.before);
      if (at < 0) throw badRequest('Sayfa imleci geçersiz.', 'INVALID_CURSOR');
      start = at + 1;
    }
    const page = newest.slice(start, start + limit);
    const more = start + limit < newest.length;
    return dataReply({ items: page.map(entryOf), nextCursor: more ? page[page.length - 1].id : null });
  });

  function entryOf(change) {
    const order = S().orders.find((o) => o.id === change.orderId);
    const role = change.changedByRole === 'CENTER' ? 'CENTER_STAFF' : change.changedByRole;
    return {
      id: change.id, orderId: change.orderId, orderDisplayCode: change.displayCode,
      restaurantId: order?.restaurantId ?? null, restaurantName: order?.restaurantName ?? null,
      changedAt: change.changedAt, changedBy: { role, name: change.changedByName ?? null },
      previous: { fullText: change.previousAddress, point: change.previousPoint }, next: { fullText: change.newAddress, point: change.newPoint },
      previousDeliveryFeeKurus: change.previousDeliveryFeeKurus, nextDeliveryFeeKurus: change.nextDeliveryFeeKurus,
      previousCourierEarningKurus: change.previousCourierEarningKurus, nextCourierEarningKurus: change.nextCourierEarningKurus,
    };
  }
}
