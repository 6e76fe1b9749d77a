// The shift plan of a centre and its shift settings. Slots of a week come from the
// weekly template of the settings (published per day, local time UTC+3); couriers are
// placed on them with believable live statuses, break queues and extension requests.
// Writes of the settings check the version stamp ("expectedUpdatedAt").
import { badRequest, conflict, forbidden, notFound, dataReply } from '../http.js';

const DAY_MS = 86400000;
const OFFSET_MS = 3 * 3600000;
const CLOCK = /^([01]\d|2[0-3]):([0-5]\d)$/;

function defaultSettings() {
  const weekday = [{ id: 'blk_a', start: '10:00', end: '16:00', capacity: 6 }, { id: 'blk_b', start: '16:00', end: '23:30', capacity: 8 }];
  const weekend = [{ id: 'blk_c', start: '11:00', end: '17:00', capacity: 7 }, { id: 'blk_d', start: '17:00', end: '01:00', capacity: 9 }];
  const weeklyTemplate = {};
  for (let d = 1; d <= 7; d += 1) {
    weeklyTemplate[String(d)] = (d >= 6 ? weekend : weekday).map((b) => ({ ...b, id: `${b.id}${d}` }));
  }
  return {
    enabled: true, weeklyTemplate,
    breakRules: { maxConcurrent: 2, maxMinutes: 30, maxBreaksPerShift: 1, allowance: 'MINUTES', whenFull: 'BOTH' },
    reminderMinutes: 30, lateToleranceMinutes: 10,
  };
}

const isDay = (t) => typeof t === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(t) && new Date(`${t}T00:00:00Z`).toISOString().slice(0, 10) === t;
const minutesOf = (clock) => Number(clock.slice(0, 2)) * 60 + Number(clock.slice(3, 5));

function validSettings(s) {
  const problems = [];
  if (s === null || typeof s !== 'object' || Array.isArray(s)) return ['Vardiya ayarları bir nesne olmalı.'];
  if (typeof s.enabled !== 'boolean') problems.push('enabled true ya da false olmalı.');
  const t = s.weeklyTemplate;
  if (t === null || typeof t !== 'object') problems.push('Haftalık plan eksik.');
  else {
    for (let d = 1; d <= 7; d += 1) {
      const day = t[String(d)];
      if (!Array.isArray(day) || day.length > 12) { problems.push(`${d}. gün en çok 12 vardiya olabilir.`); continue; }
      for (const b of day) {
        if (!CLOCK.test(b?.start ?? '') || !CLOCK.test(b?.end ?? '')) { problems.push('Saat SS:DD olmalı.'); continue; }
        let len = minutesOf(b.end) - minutesOf(b.start);
        if (len <= 0) len += 1440;
        if (len < 30 || len > 960) problems.push('Vardiya en az 30 dakika, en çok 16 saat olmalı.');
        if (!Number.isInteger(b.capacity) || b.capacity < 1 || b.capacity > 200) problems.push('Kişi sayısı 1–200 olmalı.');
      }
    }
  }
  const r = s.breakRules ?? {};
  const within = (v, lo, hi) => Number.isInteger(v) && v >= lo && v <= hi;
  if (!within(r.maxConcurrent, 0, 100)) problems.push('Aynı anda molada 0–100 olmalı.');
  if (!within(r.maxMinutes, 5, 120)) problems.push('Mola süresi 5–120 olmalı.');
  if (!within(r.maxBreaksPerShift, 1, 10)) problems.push('Vardiya başına mola 1–10 olmalı.');
  if (!['MINUTES', 'COUNT'].includes(r.allowance)) problems.push('Mola hakkını seçin.');
  if (!['QUEUE', 'SLOT', 'BOTH'].includes(r.whenFull)) problems.push('Sınır doluyken ne olacağını seçin.');
  if (!within(s.reminderMinutes, 0, 240)) problems.push('Hatırlatma 0–240 olmalı.');
  if (!within(s.lateToleranceMinutes, 0, 120)) problems.push('Geç kalma toleransı 0–120 olmalı.');
  return problems;
}

export function register({ route }, { svc, S, isOwner, centerOf, requireObject }) {
  function record(centerId) {
    S().shiftSettings ??= {};
    S().shiftSettings[centerId] ??= { settings: defaultSettings(), updatedAt: new Date(Date.now() - 6 * DAY_MS).toISOString(), serial: 1 };
    return S().shiftSettings[centerId];
  }

  function slotsFor(centerId, from, to, raw = false) {
    const rec = record(centerId);
    const couriers = S().couriers.filter((c) => c.centerId === centerId);
    const now = Date.now();
    const slots = [];
    if (!rec.settings.enabled) return slots;
    let k = 0;
    for (let t = Date.parse(`${from}T00:00:00Z`); t <= Date.parse(`${to}T00:00:00Z`); t += DAY_MS) {
      const date = new Date(t).toISOString().slice(0, 10);
      const weekday = ((new Date(t).getUTCDay() + 6) % 7) + 1;
      for (const block of rec.settings.weeklyTemplate[String(weekday)] ?? []) {
        const startAt = t - OFFSET_MS + minutesOf(block.start) * 60000;
        let endAt = t - OFFSET_MS + minutesOf(block.end) * 60000;
        if (endAt <= startAt) endAt += DAY_MS;
        const taken = Math.min(block.capacity, Math.max(0, block.capacity - ((k * 3) % 3)));
        const entries = [];
        for (let i = 0; i < taken && couriers.length; i += 1) {
          const c = couriers[(k * 5 + i * 3) % couriers.length];
          if (entries.some((e) => e.courierId === c.id)) continue;
          let status = 'UPCOMING';
          if (now >= endAt) status = i % 9 === 4 ? 'MISSED' : 'DONE';
          else if (now >= startAt) status = i % 7 === 2 ? 'ON_BREAK' : i % 8 === 5 ? 'LATE' : 'WORKING';
          const entry = {
            courierId: c.id, fullName: c.fullName, status, endAt: new Date(endAt).toISOString(),
            assignedBy: i % 3 === 0 ? 'CENTER' : 'COURIER', breaksUsed: status === 'ON_BREAK' ? 1 : 0,
          };
          if (status === 'ON_BREAK') entry.breakEndsAt = new Date(now + 12 * 60000).toISOString();
          if (status === 'WORKING' && i === 1) entry.extensionRequest = { status: 'PENDING', minutes: 30 };
          entries.push(entry);
        }
        slots.push({
          id: `slt_${centerId.slice(4)}_${date}_${block.id ?? k}`.replace(/[^A-Za-z0-9_-]/g, '-'), date, startAt: new Date(startAt).toISOString(), endAt: new Date(endAt).toISOString(),
          capacity: block.capacity, couriers: entries, cancelled: false, source: 'TEMPLATE', updatedAt: rec.updatedAt,
        });
        k += 1;
      }
    }
    return slots;
  }

  // The slots as staff changed them: every command stores its slot; one-off slots live only here.
  function stored(centerId) {
    S().shiftSlots ??= {};
    return (S().shiftSlots[centerId] ??= {});
  }

  function ensureDemo(centerId) {
    const store = stored(centerId);
    if (store.__demo) return;
    Object.defineProperty(store, '__demo', { value: true, enumerable: false });
    const today = new Date(Date.now() + OFFSET_MS).toISOString().slice(0, 10);
    const tomorrow = new Date(Date.now() + OFFSET_MS + DAY_MS).toISOString().slice(0, 10);
    const [first] = slotsFor(centerId, tomorrow, tomorrow, true);
    if (first) store[first.id] = { ...first, cancelled: true, couriers: [], updatedAt: new Date().toISOString() };
    const couriers = S().couriers.filter((c) => c.centerId === centerId);
    const t = Date.parse(`${today}T00:00:00Z`) - OFFSET_MS;
    const id = `slt_${centerId.slice(4)}_${today}_oneoff_demo`.replace(/[^A-Za-z0-9_-]/g, '-');
    store[id] = {
      id, date: today, startAt: new Date(t + 12 * 3600000).toISOString(), endAt: new Date(t + 20 * 3600000).toISOString(),
      capacity: 2, cancelled: false, source: 'ONE_OFF', updatedAt: new Date().toISOString(),
      couriers: couriers.slice(0, 1).map((c) => ({
        courierId: c.id, fullName: c.fullName, status: 'LATE', endAt: new Date(t + 20 * 3600000).toISOString(), assignedBy: 'CENTER', breaksUsed: 0,
      })),
    };
  }

  function planSlots(centerId, from, to) {
    ensureDemo(centerId);
    const store = stored(centerId);
    const out = slotsFor(centerId, from, to, true).map((slot) => store[slot.id] ?? slot);
    for (const slot of Object.values(store)) {
      if (slot.source === 'ONE_OFF' && slot.date >= from && slot.date <= to) out.push(slot);
    }
    return out;
  }

  function findSlot(centerId, slotId) {
    const store = stored(centerId);
    if (store[slotId]) return store[slotId];
    const m = /_(\d{4}-\d{2}-\d{2})_/.exec(slotId);
    if (!m) throw notFound('Vardiya bulunamadı.', 'SHIFT_NOT_FOUND');
    const slot = slotsFor(centerId, m[1], m[1], true).find((x) => x.id === slotId);
    if (!slot) throw notFound('Vardiya bulunamadı.', 'SHIFT_NOT_FOUND');
    return slot;
  }

  function staffOnly(user) {
    if (!isOwner(user) && user.centerStaffRole !== 'OPERATIONS') throw forbidden('Vardiyaları değiştirme yetkiniz yok.', 'FORBIDDEN');
  }

  // Runs one change of a slot: version check, the change, a new stamp, the live event.
  function command(user, params, body, change) {
    centerOf(user, params.id);
    staffOnly(user);
    requireObject(body);
    const slot = structuredClone(findSlot(params.id, params.slot));
    if (typeof body.expectedUpdatedAt !== 'string' || body.expectedUpdatedAt !== slot.updatedAt) {
      throw conflict('Vardiya bu arada değişti. Güncel hali gösteriliyor; tekrar deneyin.', 'SHIFT_VERSION_CONFLICT');
    }
    change(slot);
    slot.updatedAt = new Date(Math.max(Date.now(), Date.parse(slot.updatedAt) + 1 || 0)).toISOString();
    stored(params.id)[slot.id] = slot;
    svc.hub.emit('courier.shift.updated', { centerId: params.id, slotId: slot.id, actorUserId: user.id }, { organizationId: params.id });
    return dataReply(slot);
  }

  const courierRecord = (centerId, id) => {
    const c = S().couriers.find((x) => x.id === id && x.centerId === centerId);
    if (!c) throw badRequest('Kurye bulunamadı.', 'COURIER_NOT_FOUND');
    return c;
  };
  const entryOf = (slot, courierId) => {
    const e = slot.couriers.find((x) => x.courierId === courierId);
    if (!e) throw notFound('Kurye bu vardiyada değil.', 'SHIFT_COURIER_NOT_FOUND');
    return e;
  };
  const requireOpen = (slot) => {
    if (slot.cancelled) throw conflict('Vardiya iptal edilmiş.', 'SHIFT_CANCELLED');
  };
  const newEntry = (slot, c) => ({
    courierId: c.id, fullName: c.fullName, status: Date.now() >= Date.parse(slot.startAt) ? 'LATE' : 'UPCOMING', endAt: slot.endAt,
    assignedBy: 'CENTER', breaksUsed: 0,
  });
  const clockAt = (slot, clock, nextDayFrom) => {
    const base = Date.parse(`${slot.date}T00:00:00Z`) - OFFSET_MS;
    let t = base + minutesOf(clock) * 60000;
    if (nextDayFrom !== undefined && t <= nextDayFrom) t += DAY_MS;
    return t;
  };

  route('POST', '/centers/{id}/shifts', ({ user, params, body }) => {
    centerOf(user, params.id);
    staffOnly(user);
    requireObject(body);
    if (!isDay(body.date)) throw badRequest('Gün geçersiz.', 'INVALID_DATE');
    if (!CLOCK.test(body.start ?? '') || !CLOCK.test(body.end ?? '')) throw badRequest('Saat SS:DD olmalı.');
    if (!Number.isInteger(body.capacity) || body.capacity < 1 || body.capacity > 200) throw badRequest('Kişi sayısı 1–200 olmalı.');
    const slot = { date: body.date, cancelled: false, source: 'ONE_OFF', capacity: body.capacity, couriers: [] };
    const start = clockAt(slot, body.start);
    const end = clockAt(slot, body.end, start);
    if (end - start < 30 * 60000 || end - start > 960 * 60000) throw badRequest('Vardiya en az 30 dakika, en çok 16 saat olmalı.');
    slot.startAt = new Date(start).toISOString();
    slot.endAt = new Date(end).toISOString();
    slot.id = `slt_${params.id.slice(4)}_${body.date}_one_${Math.random().toString(36).slice(2, 8)}`.replace(/[^A-Za-z0-9_-]/g, '-');
    for (const id of Array.isArray(body.courierIds) ? body.courierIds : []) {
      const c = courierRecord(params.id, id);
      if (!slot.couriers.some((e) => e.courierId === c.id)) slot.couriers.push(newEntry(slot, c));
    }
    slot.updatedAt = new Date().toISOString();
    stored(params.id)[slot.id] = slot;
    svc.hub.emit('courier.shift.updated', { centerId: params.id, slotId: slot.id, actorUserId: user.id }, { organizationId: params.id });
    return dataReply(slot, 201);
  });

  route('PATCH', '/centers/{id}/shifts/{slot}', ({ user, params, body }) => command(user, params, body, (slot) => {
    requireOpen(slot);
    if (body.capacity !== undefined && (!Number.isInteger(body.capacity) || body.capacity < 1 || body.capacity > 200)) throw badRequest('Kişi sayısı 1–200 olmalı.');
    for (const k of ['start', 'end']) if (body[k] !== undefined && !CLOCK.test(body[k])) throw badRequest('Saat SS:DD olmalı.');
    const startClock = body.start ?? new Date(Date.parse(slot.startAt) + OFFSET_MS).toISOString().slice(11, 16);
    const endClock = body.end ?? new Date(Date.parse(slot.endAt) + OFFSET_MS).toISOString().slice(11, 16);
    const start = clockAt(slot, startClock);
    const end = clockAt(slot, endClock, start);
    if (end - start < 30 * 60000 || end - start > 960 * 60000) throw badRequest('Vardiya en az 30 dakika, en çok 16 saat olmalı.');
    const oldEnd = slot.endAt;
    slot.startAt = new Date(start).toISOString();
    slot.endAt = new Date(end).toISOString();
    for (const e of slot.couriers) if (e.endAt === oldEnd) e.endAt = slot.endAt;
    if (body.capacity !== undefined) slot.capacity = body.capacity;
  }));

  route('POST', '/centers/{id}/shifts/{slot}/couriers', ({ user, params, body }) => command(user, params, body, (slot) => {
    requireOpen(slot);
    const c = courierRecord(params.id, body.courierId);
    if (slot.couriers.some((e) => e.courierId === c.id)) throw conflict('Kurye zaten bu vardiyada.', 'SHIFT_COURIER_EXISTS');
    slot.couriers.push(newEntry(slot, c));
  }));

  route('POST', '/centers/{id}/shifts/{slot}/cancel', ({ user, params, body }) => command(user, params, body, (slot) => {
    requireOpen(slot);
    slot.cancelled = true;
  }));

  route('POST', '/centers/{id}/shifts/{slot}/couriers/{courier}/replace', ({ user, params, body }) => command(user, params, body, (slot) => {
    requireOpen(slot);
    const old = entryOf(slot, params.courier);
    const c = courierRecord(params.id, body.courierId);
    if (slot.couriers.some((e) => e.courierId === c.id)) throw conflict('Kurye zaten bu vardiyada.', 'SHIFT_COURIER_EXISTS');
    slot.couriers[slot.couriers.indexOf(old)] = newEntry(slot, c);
  }));

  route('POST', '/centers/{id}/shifts/{slot}/couriers/{courier}/remove', ({ user, params, body }) => command(user, params, body, (slot) => {
    requireOpen(slot);
    const old = entryOf(slot, params.courier);
    slot.couriers = slot.couriers.filter((e) => e !== old);
  }));

  route('POST', '/centers/{id}/shifts/{slot}/couriers/{courier}/extend', ({ user, params, body }) => command(user, params, body, (slot) => {
    requireOpen(slot);
    if (![30, 60, 90, 120].includes(body.minutes)) throw badRequest('Uzatma 30, 60, 90 ya da 120 dakika olmalı.');
    const e = entryOf(slot, params.courier);
    e.endAt = new Date(Date.parse(e.endAt || slot.endAt) + body.minutes * 60000).toISOString();
  }));

  route('POST', '/centers/{id}/shifts/{slot}/couriers/{courier}/extension-decision', ({ user, params, body }) => command(user, params, body, (slot) => {
    requireOpen(slot);
    if (typeof body.approve !== 'boolean') throw badRequest('Karar true ya da false olmalı.');
    const e = entryOf(slot, params.courier);
    if (e.extensionRequest?.status !== 'PENDING') throw conflict('Uzatma talebi artık beklemede değil.', 'SHIFT_EXTENSION_NOT_PENDING');
    if (body.approve) e.endAt = new Date(Date.parse(e.endAt || slot.endAt) + e.extensionRequest.minutes * 60000).toISOString();
    e.extensionRequest = { ...e.extensionRequest, status: body.approve ? 'APPROVED' : 'REJECTED' };
  }));

  route('GET', '/centers/{id}/shifts', ({ user, params, query }) => {
    centerOf(user, params.id);
    if (!isDay(query.from) || !isDay(query.to) || query.to < query.from) throw badRequest('Tarih aralığı geçersiz.', 'INVALID_RANGE');
    if ((Date.parse(query.to) - Date.parse(query.from)) / DAY_MS > 31) throw badRequest('En fazla 31 gün okunabilir.', 'INVALID_RANGE');
    const rec = record(params.id);
    const slots = planSlots(params.id, query.from, query.to);
    const now = Date.now();
    const live = slots.flatMap((s) => s.couriers);
    return dataReply({
      slots,
      settings: rec.settings,
      settingsUpdatedAt: rec.updatedAt,
      pendingExtensions: live.filter((e) => e.extensionRequest?.status === 'PENDING').length,
      onBreak: live.filter((e) => e.status === 'ON_BREAK').map((e) => ({ fullName: e.fullName, endsAt: e.breakEndsAt })),
      breakReservations: live.filter((e) => e.status === 'WORKING').slice(0, 2).map((e, i) => ({
        fullName: e.fullName, startAt: new Date(now + (15 + i * 20) * 60000).toISOString(), endsAt: new Date(now + (45 + i * 20) * 60000).toISOString(),
        whenFree: i === 0, waiting: i === 1,
      })),
    });
  });

  route('PUT', '/centers/{id}/shift-settings', ({ user, params, body }) => {
    centerOf(user, params.id);
    if (!isOwner(user) && user.centerStaffRole !== 'OPERATIONS') throw forbidden('Vardiya ayarlarını değiştirme yetkiniz yok.', 'FORBIDDEN');
    requireObject(body);
    const rec = record(params.id);
    if (typeof body.expectedUpdatedAt !== 'string' || body.expectedUpdatedAt !== rec.updatedAt) {
      throw conflict('Vardiya ayarları bu arada başka biri tarafından değiştirildi. Sayfayı yenileyip tekrar deneyin.', 'CENTER_VERSION_CONFLICT');
    }
    const problems = validSettings(body.settings);
    if (problems.length) throw badRequest(problems);
    const s = body.settings;
    rec.serial += 1;
    rec.settings = {
      enabled: s.enabled,
      weeklyTemplate: Object.fromEntries([1, 2, 3, 4, 5, 6, 7].map((d) => [String(d), s.weeklyTemplate[String(d)].map((b) => ({
        id: typeof b.id === 'string' && b.id ? b.id : `blk_${rec.serial}_${d}_${Math.random().toString(36).slice(2, 8)}`,
        start: b.start, end: b.end, capacity: b.capacity,
      }))])),
      breakRules: { ...s.breakRules },
      reminderMinutes: s.reminderMinutes,
      lateToleranceMinutes: s.lateToleranceMinutes,
    };
    // A stamp strictly after the last one, even within one millisecond.
    rec.updatedAt = new Date(Math.max(Date.now(), Date.parse(rec.updatedAt) + 1)).toISOString();
    svc.hub.emit('courier.shift.updated', { centerId: params.id, settingsUpdatedAt: rec.updatedAt, actorUserId: user.id }, { organizationId: params.id });
    return dataReply({ settings: rec.settings, settingsUpdatedAt: rec.updatedAt });
  });
}

// Tests: bump the stamp alone, or change the settings as another user would.
export function registerTest(testRoutes, { S }) {
  testRoutes['POST /__test/shift-settings'] = ({ body }) => {
    const centerId = body?.centerId ?? 'cnt_kadikoy';
    S().shiftSettings ??= {};
    const rec = S().shiftSettings[centerId] ??= { settings: defaultSettings(), updatedAt: new Date(Date.now() - 6 * DAY_MS).toISOString(), serial: 1 };
    if (body?.settings) rec.settings = body.settings;
    if (body?.touch || body?.settings) rec.updatedAt = new Date(Math.max(Date.now(), Date.parse(rec.updatedAt) + 1)).toISOString();
    return { settingsUpdatedAt: rec.updatedAt, settings: rec.settings };
  };
  // Puts one slot into the plan as staff would have left it (a one-off slot is added).
  testRoutes['POST /__test/shift-slot'] = ({ body }) => {
    const centerId = body?.centerId ?? 'cnt_kadikoy';
    S().shiftSlots ??= {};
    const store = (S().shiftSlots[centerId] ??= {});
    const slot = { cancelled: false, source: 'ONE_OFF', couriers: [], updatedAt: new Date().toISOString(), ...body.slot };
    store[slot.id] = slot;
    return slot;
  };
}
