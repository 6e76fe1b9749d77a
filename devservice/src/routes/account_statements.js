// Money statements of restaurants and couriers ("/statements/restaurants", "/statements/couriers"):
// the lists of the account summary, one account with its equation, orders and movements,
// and a restaurant's service fees.
// A month of finished deliveries is made once per state (deterministic); payments and
// hand-overs come from the balance entries, so a recorded entry shows in the next read.
// Live balances are the records' own; the period figures are worked back from them, so
// every equation adds up: closing = opening + movements of the period.
import { badRequest, forbidden, notFound, dataReply, isoNow } from '../http.js';
import { rng } from '../seed.js';
import { MOVEMENT_LABELS } from './balances.js';

const DAY = 86400000;
const OFFSET = 3 * 3600000; // Istanbul
const DAY_START = 4 * 3600000; // the business day starts at 04:00

const dayIndex = (ms) => Math.floor((ms + OFFSET - DAY_START) / DAY);
const dayStart = (index) => index * DAY - OFFSET + DAY_START;
const isoDay = (index) => new Date(index * DAY).toISOString().slice(0, 10);

/** The range of a period: [from, to) in ms, or a refusal. */
function periodRange(query, now = Date.now()) {
  const today = dayIndex(now);
  const period = String(query.period ?? 'THIS_MONTH');
  const civil = new Date(today * DAY);
  const monthStart = (y, m) => Math.floor(Date.UTC(y, m, 1) / DAY);
  switch (period) {
    case 'TODAY': return [dayStart(today), dayStart(today + 1)];
    case 'YESTERDAY': return [dayStart(today - 1), dayStart(today)];
    case 'THIS_WEEK': {
      const weekday = (civil.getUTCDay() + 6) % 7;
      return [dayStart(today - weekday), dayStart(today + 1)];
    }
    case 'THIS_MONTH': return [dayStart(monthStart(civil.getUTCFullYear(), civil.getUTCMonth())), dayStart(today + 1)];
    case 'LAST_MONTH': return [dayStart(monthStart(civil.getUTCFullYear(), civil.getUTCMonth() - 1)), dayStart(monthStart(civil.getUTCFullYear(), civil.getUTCMonth()))];
    case 'ALL': return [dayStart(today - 400), dayStart(today + 1)];
    case 'CUSTOM': {
      const from = Date.parse(`${query.from}T00:00:00Z`);
      const to = Date.parse(`${query.to}T00:00:00Z`);
      if (!Number.isFinite(from) || !Number.isFinite(to) || to < from) throw badRequest('Tarih aralığı geçersiz.', 'INVALID_PERIOD');
      if ((to - from) / DAY > 365) throw badRequest('En fazla 1 yıl seçebilirsiniz.', 'INVALID_PERIOD');
      return [dayStart(from / DAY), dayStart(to / DAY + 1)];
    }
    default: throw badRequest('Dönem geçersiz.', 'INVALID_PERIOD');
  }
}

const CHANNELS = [['MANUAL', 'Telefon'], ['MARKETPLACE', 'Yemekçi'], ['WEB', 'Web sitesi']];
const BANDED = new Set(['rst_001', 'rst_003', 'rst_005', 'rst_009', 'rst_016']);

function tariffOf(restaurant) {
  if (BANDED.has(restaurant.id)) {
    return { distanceBands: [{ upToMeters: 3000, feeKurus: 4500 }, { upToMeters: 5500, feeKurus: 6000 }, { upToMeters: 10000, feeKurus: 7500 }], deliveryFeeKurus: 5000, settlementTermDays: 7 };
  }
  return { distanceBands: [], deliveryFeeKurus: 4500 + (Number(restaurant.id.slice(4)) % 3) * 500, settlementTermDays: restaurant.id === 'rst_004' ? 14 : 7 };
}

function bandOf(tariff, meters) {
  const bands = tariff.distanceBands;
  if (!bands.length) return { key: 'FLAT', label: 'Paket başı', feeKurus: tariff.deliveryFeeKurus };
  let lower = 0;
  for (const band of bands) {
    if (meters <= band.upToMeters) return { key: `B${band.upToMeters}`, label: `${km(lower)}–${km(band.upToMeters)} km`, feeKurus: band.feeKurus };
    lower = band.upToMeters;
  }
  const last = bands[bands.length - 1];
  return { key: `B${last.upToMeters}+`, label: `${km(last.upToMeters)}+ km`, feeKurus: last.feeKurus };
}
const km = (m) => (m % 1000 === 0 ? String(m / 1000) : (m / 1000).toFixed(1).replace('.', ','));

/** The month of finished deliveries and the earlier payments, made once per state. */
function history(state) {
  if (state.accountHistory) return state.accountHistory;
  const random = rng(4242);
  const now = Date.now();
  const deliveries = [];
  const today = dayIndex(now);
  let serial = 1;
  for (const restaurant of state.restaurants) {
    if (restaurant.status === 'PENDING') continue;
    const couriers = state.couriers.filter((c) => c.centerId === restaurant.centerId);
    const tariff = tariffOf(restaurant);
    const code = state.centers.find((c) => c.id === restaurant.centerId)?.code ?? 'VLM';
    const perDay = 4 + Math.floor(random() * 14);
    for (let d = 45; d >= 0; d -= 1) {
      const count = d === 0 ? Math.floor(perDay / 3) : perDay + Math.floor(random() * 5) - 2;
      for (let i = 0; i < count; i += 1) {
        const at = dayStart(today - d) + (7 + random() * 16) * 3600000;
        if (at > now - 60000) continue;
        const courier = couriers[Math.floor(random() * couriers.length)];
        const roll = random();
        const outcome = roll < 0.05 ? 'CANCELLED' : roll < 0.08 ? 'RETURNED' : 'DELIVERED';
        const [source, sourceLabel] = CHANNELS[Math.floor(random() * CHANNELS.length)];
        const method = ['CASH', 'POS', 'NONE', 'NONE'][Math.floor(random() * 4)];
        const meters = 600 + Math.floor(random() * 9000);
        const band = bandOf(tariff, meters);
        const billed = outcome !== 'CANCELLED' && !(source === 'MARKETPLACE' && random() < 0.25);
        const amount = 15000 + Math.floor(random() * 60000);
        const collected = outcome === 'DELIVERED' && method !== 'NONE' ? amount : 0;
        const earning = outcome === 'CANCELLED' ? 0 : 6500 + Math.round(meters / 10);
        deliveries.push({
          orderId: `hst_${serial}`, displayCode: `${code}-${9000 + serial}`, restaurantId: restaurant.id,
          restaurantName: restaurant.name, courierId: courier?.id ?? null, courierName: courier?.fullName ?? '',
          at, finishedAt: new Date(at).toISOString(), outcome, source, sourceLabel, collectionMethod: outcome === 'DELIVERED' ? method : 'NONE',
          collectedKurus: collected, cashToRestaurantKurus: method === 'CASH' && collected && random() < 0.15 ? collected : 0,
          routeMeters: billed ? meters : 0, bandKey: band.key, bandLabel: band.label, unitFeeKurus: band.feeKurus, billed,
          serviceFeeKurus: billed && outcome !== 'RETURNED' ? band.feeKurus : 0, returnFeeKurus: billed && outcome === 'RETURNED' ? 2500 : 0,
          earningKurus: earning, extraPayKurus: outcome === 'RETURNED' ? 3000 : outcome === 'CANCELLED' ? 2000 : 0,
        });
        serial += 1;
      }
    }
  }
  deliveries.sort((a, b) => a.at - b.at);
  // Earlier payments and hand-overs, as the balance entries of past days.
  const entries = [];
  const seeded = (type, key, id, centerId, amountKurus, at, note) => entries.push({
    id: `bal_seed_${entries.length + 1}`, type, amountKurus, note, label: MOVEMENT_LABELS[type], [key]: id, centerId,
    createdAt: new Date(at).toISOString(), createdByUserId: 'usr_owner_kdk', seeded: true,
  });
  for (const restaurant of state.restaurants) {
    if (restaurant.status === 'PENDING') continue;
    for (let w = 4; w >= 1; w -= 1) {
      const at = dayStart(today - w * 7 + 1) + 11 * 3600000;
      if (random() < 0.7) seeded('CENTER_RECEIVED_PAYMENT', 'restaurantId', restaurant.id, restaurant.centerId, 50000 + Math.floor(random() * 150000), at, random() < 0.5 ? 'Havale' : 'Haftalık ödeme');
      if (random() < 0.2) seeded('CENTER_SENT_PAYMENT', 'restaurantId', restaurant.id, restaurant.centerId, 20000 + Math.floor(random() * 50000), at + 3600000, 'Kapıda tahsilat aktarımı');
    }
  }
  for (const courier of state.couriers) {
    for (let d = 45; d >= 1; d -= 1) {
      const at = dayStart(today - d) + 22 * 3600000;
      if (random() < 0.85) seeded('COURIER_CASH_HANDOVER', 'courierId', courier.id, courier.centerId, 30000 + Math.floor(random() * 90000), at, 'Akşam teslimi');
      if (d % 6 === 0) seeded('COURIER_PAYOUT', 'courierId', courier.id, courier.centerId, 100000 + Math.floor(random() * 200000), at + 600000, 'Haftalık hak ediş');
    }
  }
  state.accountHistory = { deliveries, entries };
  return state.accountHistory;
}

const entryTime = (e) => Date.parse(e.createdAt);
// The seeded earlier entries and the ones recorded since.
const allEntries = (state) => [...history(state).entries, ...state.balanceEntries];

// ---- restaurants ----

/** The effect of a delivery and of an entry on a restaurant's balance. */
const deliveryEffect = (d) => d.collectedKurus - d.cashToRestaurantKurus - d.serviceFeeKurus - d.returnFeeKurus;
const entryEffect = (e) => (e.type === 'CENTER_RECEIVED_PAYMENT' ? e.amountKurus : -e.amountKurus);

/** A restaurant's account today: the balance, its due day and whether it is overdue. */
export function restaurantAccount(restaurant, now) {
  const balance = restaurant.balanceKurus ?? 0;
  const term = tariffOf(restaurant).settlementTermDays;
  const overdue = Boolean(restaurant.paymentOverdue) && balance !== 0;
  const due = overdue ? now - 3 * DAY : now + (term - 2) * DAY;
  return { balanceKurus: balance, overdue, paymentDueAt: balance === 0 ? null : new Date(due).toISOString(), settlementTermDays: term };
}

/**
 * The centre's position toward restaurants, over their accounts: a negative balance is what
 * the restaurant owes the centre (receivable), a positive one what the centre owes it
 * (payable); an overdue account adds to the overdue figures of its side.
 */
export function restaurantAccountTotals(accounts) {
  const totals = { receivableCount: 0, receivableKurus: 0, payableCount: 0, payableKurus: 0, overdueCount: 0, overdueReceivableKurus: 0, overduePayableKurus: 0 };
  for (const { balanceKurus: b, overdue } of accounts) {
    if (b < 0) { totals.receivableCount += 1; totals.receivableKurus -= b; }
    if (b > 0) { totals.payableCount += 1; totals.payableKurus += b; }
    if (overdue && b !== 0) {
      totals.overdueCount += 1;
      if (b < 0) totals.overdueReceivableKurus -= b; else totals.overduePayableKurus += b;
    }
  }
  return totals;
}

/** The centre's position toward couriers: the cash they hold and the pay owed to them (only figures above 0). */
export function courierAccountTotals(accounts) {
  const totals = { cashCount: 0, cashKurus: 0, payableCount: 0, payableKurus: 0 };
  for (const { cashKurus, payKurus } of accounts) {
    if (cashKurus > 0) { totals.cashCount += 1; totals.cashKurus += cashKurus; }
    if (payKurus > 0) { totals.payableCount += 1; totals.payableKurus += payKurus; }
  }
  return totals;
}

/** The accounts the centre's statements count: its restaurants but those still pending. */
export const countedRestaurant = (r) => r.status !== 'PENDING';

/** A courier's account today: the cash it holds and the pay owed to it. */
export const courierAccount = (courier) => ({ cashKurus: courier.cashBalanceKurus ?? 0, payKurus: courier.earningsKurus ?? 0 });

function restaurantStatement(state, restaurant, [from, to], withLists) {
  const { deliveries } = history(state);
  const mine = deliveries.filter((d) => d.restaurantId === restaurant.id);
  const entries = allEntries(state).filter((e) => e.restaurantId === restaurant.id);
  const inRange = (t) => t >= from && t < to;
  const period = mine.filter((d) => inRange(d.at));
  const moves = entries.filter((e) => inRange(entryTime(e))).sort((a, b) => entryTime(a) - entryTime(b));
  const after = mine.filter((d) => d.at >= to).reduce((s, d) => s + deliveryEffect(d), 0)
    + entries.filter((e) => entryTime(e) >= to).reduce((s, e) => s + entryEffect(e), 0);
  const closing = (restaurant.balanceKurus ?? 0) - after;
  const sum = (list, f) => list.reduce((s, x) => s + f(x), 0);
  const totals = {
    deliveredCount: period.filter((d) => d.outcome === 'DELIVERED').length,
    cancelledCount: period.filter((d) => d.outcome === 'CANCELLED').length,
    returnedCount: period.filter((d) => d.outcome === 'RETURNED').length,
    serviceFeeKurus: sum(period, (d) => d.serviceFeeKurus), returnFeeKurus: sum(period, (d) => d.returnFeeKurus),
    cashCollectedKurus: sum(period.filter((d) => d.collectionMethod === 'CASH'), (d) => d.collectedKurus),
    posCollectedKurus: sum(period.filter((d) => d.collectionMethod === 'POS'), (d) => d.collectedKurus),
    cashFromCourierKurus: sum(period, (d) => d.cashToRestaurantKurus),
    receivedKurus: sum(moves.filter((e) => e.type === 'CENTER_RECEIVED_PAYMENT'), (e) => e.amountKurus),
    sentKurus: sum(moves.filter((e) => e.type === 'CENTER_SENT_PAYMENT'), (e) => e.amountKurus),
    closingBalanceKurus: closing,
  };
  totals.openingBalanceKurus = closing - sum(period, deliveryEffect) - sum(moves, entryEffect);
  const out = { restaurantId: restaurant.id, restaurantName: restaurant.name, range: { from: new Date(from).toISOString(), to: new Date(to).toISOString() }, generatedAt: isoNow(), totals, account: restaurantAccount(restaurant, Date.now()) };
  if (withLists) {
    out.orders = period.slice().reverse().map((d) => ({
      orderId: d.orderId, finishedAt: d.finishedAt, displayCode: d.displayCode, sourceLabel: d.sourceLabel, courierName: d.courierName,
      outcome: d.outcome, collectionMethod: d.collectionMethod, collectedKurus: d.collectedKurus, serviceFeeKurus: d.serviceFeeKurus, returnFeeKurus: d.returnFeeKurus,
    }));
    let running = totals.openingBalanceKurus;
    const timeline = [...period.map((d) => ({ t: d.at, effect: deliveryEffect(d) })), ...moves.map((e) => ({ t: entryTime(e), effect: entryEffect(e), entry: e }))].sort((a, b) => a.t - b.t);
    const movements = [];
    for (const item of timeline) {
      running += item.effect;
      if (item.entry) movements.push({ id: item.entry.id, occurredAt: item.entry.createdAt, label: item.entry.label, note: item.entry.note, amountKurus: item.effect, balanceAfterKurus: running });
    }
    out.movements = movements.reverse();
  }
  return out;
}

function serviceFees(state, restaurant, [from, to]) {
  const { deliveries } = history(state);
  const tariff = tariffOf(restaurant);
  const period = deliveries.filter((d) => d.restaurantId === restaurant.id && d.at >= from && d.at < to);
  const billed = period.filter((d) => d.billed);
  const group = (key, make) => {
    const map = new Map();
    for (const d of billed) {
      const k = key(d);
      if (!map.has(k)) map.set(k, make(d));
      map.get(k).add(d);
    }
    return [...map.values()].map((g) => g.row);
  };
  const byBand = group((d) => d.bandKey, (d) => {
    const row = { key: d.bandKey, label: d.bandLabel, count: 0, unitFeeKurus: d.unitFeeKurus, serviceFeeKurus: 0 };
    return { row, add: (x) => { if (x.serviceFeeKurus) { row.count += 1; row.serviceFeeKurus += x.serviceFeeKurus; } } };
  });
  const byChannel = group((d) => d.source, (d) => {
    const row = { source: d.source, label: d.sourceLabel, deliveryCount: 0, totalKurus: 0 };
    return { row, add: (x) => { row.deliveryCount += 1; row.totalKurus += x.serviceFeeKurus + x.returnFeeKurus; } };
  });
  const byDay = group((d) => isoDay(dayIndex(d.at)), (d) => {
    const row = { day: isoDay(dayIndex(d.at)), deliveryCount: 0, totalKurus: 0, returnFeeKurus: 0 };
    return { row, add: (x) => { row.deliveryCount += 1; row.totalKurus += x.serviceFeeKurus + x.returnFeeKurus; row.returnFeeKurus += x.returnFeeKurus; } };
  });
  const serviceFeeKurus = billed.reduce((s, d) => s + d.serviceFeeKurus, 0);
  const returnFeeKurus = billed.reduce((s, d) => s + d.returnFeeKurus, 0);
  return {
    restaurantId: restaurant.id, range: { from: new Date(from).toISOString(), to: new Date(to).toISOString() }, generatedAt: isoNow(),
    totals: { deliveryCount: billed.length, serviceFeeKurus, returnFeeKurus, returnCount: billed.filter((d) => d.outcome === 'RETURNED').length, totalKurus: serviceFeeKurus + returnFeeKurus, correctionKurus: 0 },
    tariff, notBilled: { count: period.length - billed.length },
    orders: billed.slice().reverse().map((d) => ({ orderId: d.orderId, finishedAt: d.finishedAt, displayCode: d.displayCode, sourceLabel: d.sourceLabel, routeMeters: d.routeMeters, bandLabel: d.bandLabel, serviceFeeKurus: d.serviceFeeKurus, returnFeeKurus: d.returnFeeKurus })),
    byBand, byChannel, byDay: byDay.reverse(),
  };
}

// ---- couriers ----

const cashEffect = (d) => (d.collectionMethod === 'CASH' ? d.collectedKurus : 0) - d.cashToRestaurantKurus;
const payEffect = (d) => d.earningKurus + d.extraPayKurus;

function courierStatement(state, courier, [from, to]) {
  const { deliveries } = history(state);
  const mine = deliveries.filter((d) => d.courierId === courier.id);
  const entries = allEntries(state).filter((e) => e.courierId === courier.id);
  const inRange = (t) => t >= from && t < to;
  const period = mine.filter((d) => inRange(d.at));
  const moves = entries.filter((e) => inRange(entryTime(e)));
  const sum = (list, f) => list.reduce((s, x) => s + f(x), 0);
  const handed = (list) => sum(list.filter((e) => e.type === 'COURIER_CASH_HANDOVER'), (e) => e.amountKurus);
  const paid = (list) => sum(list.filter((e) => e.type === 'COURIER_PAYOUT'), (e) => e.amountKurus);
  const laterMine = mine.filter((d) => d.at >= to);
  const laterEntries = entries.filter((e) => entryTime(e) >= to);
  const cashNow = courier.cashBalanceKurus ?? 0;
  const payNow = courier.earningsKurus ?? 0;
  const cashClosing = cashNow - (sum(laterMine, cashEffect) - handed(laterEntries));
  const payClosing = payNow - (sum(laterMine, payEffect) - paid(laterEntries));
  const cash = {
    collectedKurus: sum(period.filter((d) => d.collectionMethod === 'CASH'), (d) => d.collectedKurus),
    toRestaurantKurus: sum(period, (d) => d.cashToRestaurantKurus), handedOverKurus: handed(moves), closingKurus: cashClosing,
  };
  cash.openingKurus = cashClosing - cash.collectedKurus + cash.toRestaurantKurus + cash.handedOverKurus;
  const pay = { earningKurus: sum(period, (d) => d.earningKurus), extraPayKurus: sum(period, (d) => d.extraPayKurus), paidKurus: paid(moves), closingKurus: payClosing };
  pay.openingKurus = payClosing - pay.earningKurus - pay.extraPayKurus + pay.paidKurus;
  const totals = {
    deliveredCount: period.filter((d) => d.outcome === 'DELIVERED').length, cancelledCount: period.filter((d) => d.outcome === 'CANCELLED').length,
    returnedCount: period.filter((d) => d.outcome === 'RETURNED').length, earningKurus: pay.earningKurus, extraPayKurus: pay.extraPayKurus,
    cashCollectedKurus: cash.collectedKurus, cashHandedOverKurus: cash.handedOverKurus, paidKurus: pay.paidKurus,
  };
  return {
    courierId: courier.id, courierName: courier.fullName, ...totals,
    range: { from: new Date(from).toISOString(), to: new Date(to).toISOString() }, generatedAt: isoNow(), totals,
    detail: { account: courierAccount(courier), custodyKurus: cashNow, cash, pay },
    orders: period.slice().reverse().map((d) => ({
      orderId: d.orderId, finishedAt: d.finishedAt, displayCode: d.displayCode, restaurantName: d.restaurantName, outcome: d.outcome,
      collectionMethod: d.collectionMethod, collectedKurus: d.collectedKurus, cashToRestaurantKurus: d.cashToRestaurantKurus,
      earningKurus: d.earningKurus, extraPayKurus: d.extraPayKurus,
    })),
    movements: moves.slice().sort((a, b) => entryTime(b) - entryTime(a)).map((e) => ({ id: e.id, occurredAt: e.createdAt, label: e.label, note: e.note, amountKurus: -e.amountKurus })),
  };
}

export function register({ route }, { S, canWriteFinance, centerScope, inScope }) {
  const finance = (user) => {
    if (!canWriteFinance(user)) throw forbidden('Hesap özetini görme yetkiniz yok.', 'FINANCE_FORBIDDEN');
  };
  const restaurantOf = (user, id) => {
    const r = S().restaurants.find((x) => x.id === id);
    if (!r) throw notFound('Restoran bulunamadı.', 'RESTAURANT_NOT_FOUND');
    centerScope(user, r.centerId);
    return r;
  };
  const courierOf = (user, id) => {
    const c = S().couriers.find((x) => x.id === id);
    if (!c) throw notFound('Kurye bulunamadı.', 'COURIER_NOT_FOUND');
    centerScope(user, c.centerId);
    return c;
  };

  route('GET', '/statements/restaurants', ({ user, query }) => {
    finance(user);
    const range = periodRange(query);
    const center = centerScope(user, query.centerId);
    const rows = S().restaurants.filter(inScope(center)).filter(countedRestaurant).map((r) => {
      const s = restaurantStatement(S(), r, range, false);
      return { restaurantId: r.id, restaurantName: r.name, ...s.totals, account: s.account };
    });
    const sum = (k) => rows.reduce((s, r) => s + r[k], 0);
    const accountTotals = restaurantAccountTotals(rows.map((r) => r.account));
    return dataReply({
      range: { from: new Date(range[0]).toISOString(), to: new Date(range[1]).toISOString() }, generatedAt: isoNow(), rows,
      totals: { deliveredCount: sum('deliveredCount'), serviceFeeKurus: sum('serviceFeeKurus'), returnFeeKurus: sum('returnFeeKurus'), cashCollectedKurus: sum('cashCollectedKurus'), posCollectedKurus: sum('posCollectedKurus') },
      accountTotals,
    });
  });
  route('GET', '/statements/restaurants/{id}', ({ user, params, query }) => {
    finance(user);
    return dataReply(restaurantStatement(S(), restaurantOf(user, params.id), periodRange(query), true));
  });
  route('GET', '/statements/restaurants/{id}/service-fees', ({ user, params, query }) => {
    finance(user);
    return dataReply(serviceFees(S(), restaurantOf(user, params.id), periodRange(query)));
  });
  route('GET', '/statements/couriers', ({ user, query }) => {
    finance(user);
    const range = periodRange(query);
    const center = centerScope(user, query.centerId);
    const rows = S().couriers.filter(inScope(center)).map((c) => {
      const s = courierStatement(S(), c, range);
      return { courierId: c.id, courierName: c.fullName, deliveredCount: s.totals.deliveredCount, earningKurus: s.totals.earningKurus, extraPayKurus: s.totals.extraPayKurus, cashCollectedKurus: s.totals.cashCollectedKurus, cashHandedOverKurus: s.totals.cashHandedOverKurus, paidKurus: s.totals.paidKurus, detail: s.detail };
    });
    const sum = (k) => rows.reduce((s, r) => s + r[k], 0);
    const accountTotals = courierAccountTotals(rows.map((r) => r.detail.account));
    return dataReply({
      range: { from: new Date(range[0]).toISOString(), to: new Date(range[1]).toISOString() }, generatedAt: isoNow(), rows,
      totals: { earningKurus: sum('earningKurus'), extraPayKurus: sum('extraPayKurus'), deliveredCount: sum('deliveredCount'), cashCollectedKurus: sum('cashCollectedKurus'), cashHandedOverKurus: sum('cashHandedOverKurus') },
      accountTotals,
    });
  });
  route('GET', '/statements/couriers/{id}', ({ user, params, query }) => {
    finance(user);
    const s = courierStatement(S(), courierOf(user, params.id), periodRange(query));
    if (query.detail !== '1') delete s.detail;
    return dataReply(s);
  });
}
