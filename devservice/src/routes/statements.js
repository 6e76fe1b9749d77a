// Money statements of a centre: the centre's income ("/statements/center"), the
// restaurants' sales ("/statements/sales"). The figures come
// from the centre's finished orders: a generated history of the last weeks (a few thousand
// orders, the same for a given seed) plus the orders the live day has finished. Money days
// run from 04:00 to 04:00 Istanbul time (UTC+3).
import { badRequest, forbidden, notFound, dataReply } from '../http.js';
import { rng } from '../seed.js';
import { countedRestaurant, courierAccount, courierAccountTotals, restaurantAccount, restaurantAccountTotals } from './account_statements.js';

const DAY_MS = 86400000;
const SOURCES = ['MANUAL', 'ORDER_SITE', 'YEMEKSEPETI', 'UBER_EATS', 'GETIR_YEMEK', 'MIGROS_YEMEK'];
const SOURCE_WEIGHTS = [0.18, 0.07, 0.3, 0.15, 0.22, 0.08];
const PAYMENTS = ['ONLINE', 'CASH', 'POS', 'NONE'];
const FULFILMENT_LABELS = { MARKETPLACE_COURIER: 'Pazaryeri kuryesi', CUSTOMER_PICKUP: 'Gel-al', RESTAURANT_SELF: 'Restoranın kendisi' };
const HISTORY_DAYS = 75;
// The centre's service fee per delivered package when the restaurant has none of its own.
const SERVICE_FEE_KURUS = 8500;

/** The money day ("yyyy-MM-dd") of an instant: Istanbul time less four hours. */
export function moneyDay(ms) {
  return new Date(ms + 3 * 3600000 - 4 * 3600000).toISOString().slice(0, 10);
}
const addDays = (day, n) => new Date(Date.parse(`${day}T00:00:00Z`) + n * DAY_MS).toISOString().slice(0, 10);
const isDay = (text) => typeof text === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(text) && !Number.isNaN(Date.parse(`${text}T00:00:00Z`))
  && new Date(`${text}T00:00:00Z`).toISOString().slice(0, 10) === text;

/** The first and last money day of a period, or a 400 for an unknown one. */
export function periodRange(period, from, to, now = Date.now()) {
  const today = moneyDay(now);
  const weekday = (new Date(`${today}T00:00:00Z`).getUTCDay() + 6) % 7; // Monday 0
  const monthStart = `${today.slice(0, 8)}01`;
  const monthEnd = addDays(`${addDays(monthStart, 32).slice(0, 8)}01`, -1);
  switch (period ?? 'TODAY') {
    case 'TODAY': return { period: 'TODAY', fromDate: today, toDate: today };
    case 'YESTERDAY': return { period: 'YESTERDAY', fromDate: addDays(today, -1), toDate: addDays(today, -1) };
    case 'THIS_WEEK': return { period: 'THIS_WEEK', fromDate: addDays(today, -weekday), toDate: addDays(today, 6 - weekday) };
    case 'THIS_MONTH': return { period: 'THIS_MONTH', fromDate: monthStart, toDate: monthEnd };
    case 'LAST_MONTH': {
      const last = addDays(monthStart, -1);
      return { period: 'LAST_MONTH', fromDate: `${last.slice(0, 8)}01`, toDate: last };
    }
    case 'CUSTOM': {
      if (!isDay(from) || !isDay(to)) throw badRequest('Tarih aralığı geçersiz.', 'INVALID_PERIOD');
      if (to < from) throw badRequest('Bitiş tarihi başlangıçtan önce olamaz.', 'INVALID_PERIOD');
      if ((Date.parse(to) - Date.parse(from)) / DAY_MS > 365) throw badRequest('En fazla 1 yıl seçebilirsiniz.', 'PERIOD_TOO_LONG');
      return { period: 'CUSTOM', fromDate: from, toDate: to };
    }
    default: throw badRequest('Dönem geçersiz.', 'INVALID_PERIOD');
  }
}

function pickWeighted(random, list, weights) {
  let r = random();
  for (let i = 0; i < list.length; i += 1) {
    r -= weights[i];
    if (r <= 0) return list[i];
  }
  return list[list.length - 1];
}

/** The generated sales history of a centre: about 90 orders a day over the last weeks. */
function history(S, centerId) {
  S.salesHistory ??= {};
  if (S.salesHistory[centerId]) return S.salesHistory[centerId];
  const restaurants = S.restaurants.filter((r) => r.centerId === centerId);
  const couriers = S.couriers.filter((c) => c.centerId === centerId);
  const code = S.centers.find((c) => c.id === centerId)?.code ?? 'VLM';
  const random = rng(centerId.length * 7919 + 4242);
  const out = [];
  const today = moneyDay(Date.now());
  let serial = 1;
  for (let d = HISTORY_DAYS; d >= 1; d -= 1) {
    const day = addDays(today, -d);
    const dayStart = Date.parse(`${day}T01:00:00Z`); // 04:00 Istanbul
    const weekend = [0, 6].includes(new Date(`${day}T00:00:00Z`).getUTCDay());
    const count = Math.round((centerId === 'cnt_kadikoy' ? 85 : 30) * (weekend ? 1.3 : 1) * (0.85 + random() * 0.3));
    for (let i = 0; i < count; i += 1) {
      // Most orders at lunch and dinner.
      const hour = random() < 0.45 ? 8 + random() * 4 : random() < 0.8 ? 14 + random() * 5 : random() * 22;
      const createdAt = new Date(dayStart + hour * 3600000).toISOString();
      const restaurant = restaurants[Math.floor(random() * restaurants.length)];
      const source = pickWeighted(random, SOURCES, SOURCE_WEIGHTS);
      const marketplace = !['MANUAL', 'ORDER_SITE'].includes(source);
      const paymentKind = marketplace ? (random() < 0.8 ? 'ONLINE' : pickWeighted(random, ['CASH', 'POS'], [0.5, 0.5]))
        : pickWeighted(random, PAYMENTS, [0.25, 0.35, 0.3, 0.1]);
      const fr = random();
      const fulfillment = marketplace && fr < 0.12 ? 'MARKETPLACE_COURIER' : fr > 0.95 ? 'CUSTOMER_PICKUP' : fr > 0.93 ? 'RESTAURANT_SELF' : 'COURIER';
      const or = random();
      const outcome = or < 0.9 ? 'DELIVERED' : or < 0.95 ? 'CANCELLED' : or < 0.97 ? 'RETURNED' : 'REJECTED';
      const amountKurus = 12000 + Math.round(random() * 700) * 100;
      const courier = couriers[Math.floor(random() * couriers.length)];
      out.push({
        id: `sal_${centerId.slice(4, 7)}_${serial}`, displayCode: `${code}-${day.slice(5).replace('-', '')}-${String(i + 1).padStart(3, '0')}`,
        createdAt, restaurantId: restaurant.id, restaurantName: restaurant.name, source,
        amountKurus, discountKurus: source === 'ORDER_SITE' && random() < 0.3 ? 1500 : 0, paymentKind, fulfillment, outcome,
        status: outcome === 'DELIVERED' ? 'DELIVERED' : outcome === 'OPEN' ? 'ASSIGNED' : 'CANCELLED',
        centerId, courierId: fulfillment === 'COURIER' ? courier?.id ?? null : null,
        deliveryFeeKurus: restaurant.deliveryFeeKurus ?? SERVICE_FEE_KURUS, courierPayKurus: 6000 + Math.round(random() * 16) * 100,
      });
      serial += 1;
    }
  }
  S.salesHistory[centerId] = out;
  return out;
}

/** The live day's orders of a centre in the same shape as the history. */
function liveOrders(S, centerId) {
  return S.orders.filter((o) => o.centerId === centerId).map((o) => {
    const fulfillment = o.marketplaceFulfillment === 'PLATFORM' ? 'MARKETPLACE_COURIER' : o.marketplaceFulfillment === 'RESTAURANT_SELF' ? 'RESTAURANT_SELF' : 'COURIER';
    const outcome = o.status === 'DELIVERED' ? 'DELIVERED' : o.status === 'CANCELLED' ? 'CANCELLED' : 'OPEN';
    const source = o.source === 'MARKETPLACE' ? 'YEMEKSEPETI' : 'MANUAL';
    return {
      id: o.id, displayCode: o.displayCode, createdAt: o.createdAt, restaurantId: o.restaurantId, restaurantName: o.restaurantName,
      source, amountKurus: o.orderAmountKurus ?? 0, discountKurus: 0,
      paymentKind: o.collectionMethod === 'CASH' || o.collectionMethod === 'POS' ? o.collectionMethod : source === 'MANUAL' ? 'NONE' : 'ONLINE',
      fulfillment, outcome, status: o.status, centerId, courierId: o.activeCourierId ?? null,
      deliveryFeeKurus: S.restaurants.find((r) => r.id === o.restaurantId)?.deliveryFeeKurus ?? SERVICE_FEE_KURUS, courierPayKurus: o.courierEarningKurus ?? 6500,
    };
  });
}

function ordersIn(S, centerId, range) {
  const all = history(S, centerId).concat(liveOrders(S, centerId));
  return all.filter((o) => {
    const day = moneyDay(Date.parse(o.createdAt));
    return day >= range.fromDate && day <= range.toDate;
  });
}

function daysOf(range) {
  const today = moneyDay(Date.now());
  const days = [];
  for (let d = range.fromDate; d <= range.toDate && d <= today; d = addDays(d, 1)) days.push(d);
  return days;
}

const billed = (o) => o.outcome === 'DELIVERED' && o.fulfillment === 'COURIER';

export function register({ route }, { S, canWriteFinance, centerScope }) {
  const financeCenter = (user, query) => {
    if (!canWriteFinance(user)) throw forbidden('Bu hesap mali kayıtları göremez.', 'FINANCE_FORBIDDEN');
    const center = centerScope(user, query.centerId);
    if (center === null) throw badRequest('Merkez seçilmeli.', 'CENTER_REQUIRED');
    return center;
  };

  function centerStatement(center, query) {
    const range = periodRange(query.period, query.from, query.to);
    const orders = ordersIn(S(), center, range);
    const delivered = orders.filter(billed);
    const returned = orders.filter((o) => o.outcome === 'RETURNED' && o.fulfillment === 'COURIER');
    const cancelledPaid = orders.filter((o) => o.outcome === 'CANCELLED' && o.fulfillment === 'COURIER').length;
    const sum = (list, f) => list.reduce((a, o) => a + f(o), 0);
    const returnFeeKurus = sum(returned, (o) => o.deliveryFeeKurus);
    const feeKurus = sum(delivered, (o) => o.deliveryFeeKurus) + returnFeeKurus;
    const earningKurus = sum(delivered, (o) => o.courierPayKurus);
    const extraPayKurus = cancelledPaid * 2500 + returned.length * 3000;
    const courierPayKurus = earningKurus + extraPayKurus;
    const byDay = daysOf(range).map((day) => {
      const list = delivered.filter((o) => moneyDay(Date.parse(o.createdAt)) === day);
      const fee = sum(list, (o) => o.deliveryFeeKurus);
      const pay = sum(list, (o) => o.courierPayKurus);
      return { day, deliveryCount: list.length, feeKurus: fee, courierPayKurus: pay, marginKurus: fee - pay };
    });
    const byRestaurant = new Map();
    for (const o of delivered) {
      const r = byRestaurant.get(o.restaurantId) ?? { restaurantId: o.restaurantId, restaurantName: o.restaurantName, deliveryCount: 0, feeKurus: 0 };
      r.deliveryCount += 1;
      r.feeKurus += o.deliveryFeeKurus;
      byRestaurant.set(o.restaurantId, r);
    }
    const notBilledOrders = orders.filter((o) => o.outcome === 'DELIVERED' && o.fulfillment !== 'COURIER');
    const byFulfillment = Object.entries(FULFILMENT_LABELS)
      .map(([code, label]) => ({ fulfillment: code, label, count: notBilledOrders.filter((o) => o.fulfillment === code).length }))
      .filter((r) => r.count > 0).sort((a, b) => b.count - a.count);
    // The position is that of the accounts lists: a negative restaurant balance is what the
    // restaurant owes the centre.
    const now = Date.now();
    const restaurants = S().restaurants.filter((r) => r.centerId === center).filter(countedRestaurant);
    const couriers = S().couriers.filter((c) => c.centerId === center);
    const credits = S().packageCredits?.[center] ?? { unlimited: false, remaining: center === 'cnt_kadikoy' ? 1840 : 0 };
    return {
      range,
      income: {
        feeKurus, deliveryCount: delivered.length, returnFeeKurus, courierPayKurus, earningKurus, extraPayKurus,
        marginKurus: feeKurus - courierPayKurus,
      },
      packageCredits: { unlimited: credits.unlimited, usedCount: delivered.length, unlimitedCount: 0, remaining: credits.remaining },
      position: {
        restaurants: restaurantAccountTotals(restaurants.map((r) => restaurantAccount(r, now))),
        couriers: courierAccountTotals(couriers.map(courierAccount)),
      },
      byDay,
      restaurants: [...byRestaurant.values()].sort((a, b) => b.feeKurus - a.feeKurus),
      notBilled: { count: notBilledOrders.length, byFulfillment },
    };
  }

  function salesFilters(center, query) {
    const range = periodRange(query.period, query.from, query.to);
    const restaurantId = query.restaurantId || null;
    if (restaurantId && !S().restaurants.some((r) => r.id === restaurantId && r.centerId === center)) {
      throw notFound('Restoran bulunamadı.', 'RESTAURANT_NOT_FOUND');
    }
    const list = (text) => (text ? String(text).split(',').filter(Boolean) : []);
    return { range, restaurantId, sources: list(query.sources), payments: list(query.payments) };
  }

  function salesReport(center, query) {
    const f = salesFilters(center, query);
    const limit = Math.min(500, Math.max(1, Number.parseInt(query.limit ?? '100', 10) || 100));
    const offset = Math.max(0, Number.parseInt(query.offset ?? '0', 10) || 0);
    const inPeriod = ordersIn(S(), center, f.range).filter((o) => !f.restaurantId || o.restaurantId === f.restaurantId);
    const availableSources = [...new Set(inPeriod.map((o) => o.source))];
    const matching = inPeriod
      .filter((o) => (f.sources.length === 0 || f.sources.includes(o.source)) && (f.payments.length === 0 || f.payments.includes(o.paymentKind)))
      .sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));
    const sold = matching.filter((o) => o.outcome === 'DELIVERED' || o.outcome === 'OPEN');
    const sum = (list) => list.reduce((a, o) => a + o.amountKurus, 0);
    const payments = (list) => PAYMENTS.map((kind) => {
      const of = list.filter((o) => o.paymentKind === kind);
      return { kind, count: of.length, amountKurus: sum(of) };
    }).filter((r) => r.count > 0);
    const group = (key) => {
      const map = new Map();
      for (const o of sold) {
        const k = key(o);
        if (!map.has(k)) map.set(k, []);
        map.get(k).push(o);
      }
      return map;
    };
    const cancelled = matching.filter((o) => o.outcome === 'CANCELLED');
    const days = daysOf(f.range);
    const byDayMap = group((o) => moneyDay(Date.parse(o.createdAt)));
    return {
      range: f.range,
      scope: f.restaurantId ? 'RESTAURANT' : 'CENTER',
      availableSources,
      totals: {
        orderCount: sold.length, grossKurus: sum(sold), discountKurus: sold.reduce((a, o) => a + (o.discountKurus ?? 0), 0),
        cancelledCount: cancelled.length, cancelledKurus: sum(cancelled),
        rejectedCount: matching.filter((o) => o.outcome === 'REJECTED').length,
        returnedCount: matching.filter((o) => o.outcome === 'RETURNED').length,
        pendingCount: matching.filter((o) => o.outcome === 'PENDING').length,
      },
      byPayment: payments(sold),
      bySource: [...group((o) => o.source).entries()].map(([source, list]) => ({ source, count: list.length, amountKurus: sum(list) }))
        .sort((a, b) => b.amountKurus - a.amountKurus),
      byDay: days.filter((d) => byDayMap.has(d)).map((day) => {
        const list = byDayMap.get(day);
        return { day, count: list.length, amountKurus: sum(list), byPayment: payments(list).map(({ kind, amountKurus }) => ({ kind, amountKurus })) };
      }),
      byRestaurant: [...group((o) => o.restaurantId).entries()].map(([restaurantId, list]) => ({
        restaurantId, name: list[0].restaurantName, count: list.length, amountKurus: sum(list),
        byPayment: payments(list).map(({ kind, amountKurus }) => ({ kind, amountKurus })),
      })).sort((a, b) => b.amountKurus - a.amountKurus),
      orders: {
        total: matching.length,
        items: matching.slice(offset, offset + limit).map(({ id, displayCode, createdAt, restaurantId, restaurantName, source, amountKurus, paymentKind, fulfillment, outcome, status }) => ({
          id, displayCode, createdAt, restaurantId, restaurantName, source, amountKurus, paymentKind, fulfillment, outcome, status,
        })),
      },
    };
  }

  route('GET', '/statements/center', ({ user, query }) => dataReply(centerStatement(financeCenter(user, query), query)));
  route('GET', '/statements/sales', ({ user, query }) => dataReply(salesReport(financeCenter(user, query), query)));

  // The spreadsheet exports (POST "/statements/exports") live with the other input-checked
  // commands in contracts.js.
}
