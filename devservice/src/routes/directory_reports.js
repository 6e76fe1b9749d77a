// The directories' own reads and writes (restaurant balances, the restaurant account with
// its login, the delivery agreement), the operations report and the package credits.
import { badRequest, dataReply, forbidden, isoNow, notFound } from '../http.js';
import { restaurantAccount } from './account_statements.js';

const DAY = 86400000;

export function register({ route }, { svc, S, canWriteFinance, centerScope, centerOf, requireObject }) {
  const restaurantOf = (user, id) => {
    const restaurant = S().restaurants.find((r) => r.id === id);
    if (!restaurant) throw notFound('Restoran bulunamadı.', 'RESTAURANT_NOT_FOUND');
    centerScope(user, restaurant.centerId);
    return restaurant;
  };

  // Balances as the account statements give them (the same due day and overdue mark), with
  // the number of recorded money entries.
  route('GET', '/restaurant-balances', ({ user, query }) => {
    if (!canWriteFinance(user)) throw forbidden('Bu hesap bakiyeleri göremez.', 'FINANCE_FORBIDDEN');
    const center = centerScope(user, query.centerId);
    const rows = S().restaurants.filter((r) => (center === null || r.centerId === center) && r.status !== 'ARCHIVED').map((r) => {
      const entries = S().balanceEntries.filter((e) => e.restaurantId === r.id);
      const { balanceKurus, overdue, paymentDueAt } = restaurantAccount(r, Date.now());
      return { restaurantId: r.id, restaurantName: r.name, balanceKurus, entryCount: entries.length, paymentDueAt, overdue };
    });
    return dataReply(rows);
  });

  route('GET', '/center/accounts/restaurants/{id}', ({ user, params }) => {
    const restaurant = restaurantOf(user, params.id);
    const login = svc.auth.users.find((u) => u.role === 'RESTAURANT' && u.restaurantId === restaurant.id);
    const userRecord = login
      ? { id: login.id, fullName: login.fullName, email: login.email, updatedAt: login.updatedAt ?? restaurant.createdAt }
      : { id: `usr_${restaurant.id}`, fullName: `${restaurant.name} Yetkilisi`, email: `${restaurant.id}@restoran.velmora.test`, updatedAt: restaurant.createdAt };
    return dataReply({ restaurant, user: userRecord });
  });

  // PATCH /restaurants/{id}/agreement (the delivery fee) lives with the other restaurant sections.

  // ---- operations report ----
  const PERIOD_LABELS = { TODAY: 'Bugün', YESTERDAY: 'Dün', LAST_7_DAYS: 'Son 7 gün', LAST_30_DAYS: 'Son 30 gün', THIS_MONTH: 'Bu ay', LAST_MONTH: 'Geçen ay' };
  const istanbulDay = (ms) => new Date(ms + 3 * 3600000).toISOString().slice(0, 10);
  function rangeOf(query) {
    const period = query.period ?? 'TODAY';
    const today = istanbulDay(Date.now());
    const dayStart = (day) => Date.parse(`${day}T00:00:00+03:00`);
    const start = dayStart(today);
    if (period === 'CUSTOM') {
      if (!/^\d{4}-\d{2}-\d{2}$/.test(query.from ?? '') || !/^\d{4}-\d{2}-\d{2}$/.test(query.to ?? '')) throw badRequest(['Tarih aralığı geçersiz.']);
      const from = dayStart(query.from);
      const to = dayStart(query.to) + DAY;
      if (to <= from) throw badRequest(['Bitiş tarihi başlangıçtan önce olamaz.']);
      if ((to - from) / DAY > 92) throw badRequest(['En fazla 92 günlük bir aralık seçilebilir.']);
      return { from, to, label: `${query.from} – ${query.to}` };
    }
    const month = new Date(start + 3 * 3600000);
    switch (period) {
      case 'TODAY': return { from: start, to: start + DAY, label: PERIOD_LABELS.TODAY };
      case 'YESTERDAY': return { from: start - DAY, to: start, label: PERIOD_LABELS.YESTERDAY };
      case 'LAST_7_DAYS': return { from: start - 6 * DAY, to: start + DAY, label: PERIOD_LABELS.LAST_7_DAYS };
      case 'LAST_30_DAYS': return { from: start - 29 * DAY, to: start + DAY, label: PERIOD_LABELS.LAST_30_DAYS };
      case 'THIS_MONTH': return { from: dayStart(`${today.slice(0, 8)}01`), to: start + DAY, label: PERIOD_LABELS.THIS_MONTH };
      case 'LAST_MONTH': {
        const first = new Date(Date.UTC(month.getUTCFullYear(), month.getUTCMonth() - 1, 1)).toISOString().slice(0, 10);
        return { from: dayStart(first), to: dayStart(`${today.slice(0, 8)}01`), label: PERIOD_LABELS.LAST_MONTH };
      }
      default: throw badRequest(['Dönem geçersiz.'], 'INVALID_PERIOD');
    }
  }
  const minutes = (a, b) => (Date.parse(b) - Date.parse(a)) / 60000;
  const average = (list) => (list.length ? Math.round((list.reduce((s, v) => s + v, 0) / list.length) * 100) / 100 : null);

  route('GET', '/reports/operations', ({ user, query }) => {
    const centerId = centerScope(user, query.centerId) ?? S().centers[0]?.id;
    const center = S().centers.find((c) => c.id === centerId);
    const range = rangeOf(query);
    const inRange = (at) => at && Date.parse(at) >= range.from && Date.parse(at) < range.to;
    const mine = S().orders.filter((o) => o.centerId === centerId || o.fulfillingCenterId === centerId);
    const delivered = mine.filter((o) => o.status === 'DELIVERED' && inRange(o.deliveredAt));
    const cancelled = mine.filter((o) => o.status === 'CANCELLED' && inRange(o.cancelledAt));
    const couriers = new Set(delivered.map((o) => o.activeCourierId ?? o.courierId).filter(Boolean));
    const hours = new Map();
    for (const o of delivered) {
      const hour = new Date(Date.parse(o.deliveredAt) + 3 * 3600000).getUTCHours();
      hours.set(hour, (hours.get(hour) ?? 0) + 1);
    }
    let busiest = null;
    for (const [hour, count] of hours) if (!busiest || count > busiest.packageCount) busiest = { hour, packageCount: count };
    const pad = (h) => String(h).padStart(2, '0');
    const waits = delivered.filter((o) => o.readyAt && o.pickedUpAt).map((o) => minutes(o.readyAt, o.pickedUpAt));
    const report = {
      range: { label: range.label, from: new Date(range.from).toISOString(), to: new Date(range.to).toISOString() },
      generatedAt: isoNow(),
      centerName: center?.name ?? null,
    };
    if (S().reportStatusForm) {
      report.status = { completedPackageCount: delivered.length, cancelledPackageCount: cancelled.length };
    } else {
      report.delivered = {
        deliveredPackageCount: delivered.length, cancelledPackageCount: cancelled.length, deliveringCourierCount: couriers.size,
        averageOrderToDeliveryMinutes: average(delivered.map((o) => minutes(o.createdAt, o.deliveredAt))),
        averageRideMinutes: average(delivered.filter((o) => o.pickedUpAt).map((o) => minutes(o.pickedUpAt, o.deliveredAt))),
        averageReadyToPickupWaitMinutes: average(waits),
        onTimePickupRatePercent: waits.length ? Math.round((waits.filter((w) => w <= 2).length / waits.length) * 1000) / 10 : null,
        packagesPerCourier: couriers.size ? Math.round((delivered.length / couriers.size) * 100) / 100 : null,
        busiestDeliveryHour: busiest ? { label: `${pad(busiest.hour)}:00–${pad((busiest.hour + 1) % 24)}:00`, packageCount: busiest.packageCount } : null,
      };
    }
    return dataReply(report);
  });

  // ---- package credits ----
  const creditsOf = (center) => {
    S().packageCreditViews ??= {};
    S().packageCreditViews[center.id] ??= center.id === 'cnt_besiktas'
      ? { balance: 64, unlimited: false, unlimitedDaysLeft: 0, unlimitedUntil: null, exhausted: false, thisMonthDelivered: 812 }
      : { balance: 0, unlimited: true, unlimitedDaysLeft: 12.4, unlimitedUntil: new Date(Date.now() + 12.4 * DAY).toISOString(), exhausted: false, thisMonthDelivered: 97 };
    return center.packageCreditView ?? S().packageCreditViews[center.id];
  };
  route('GET', '/centers/{id}/package-credits', ({ user, params }) => dataReply(creditsOf(centerOf(user, params.id))));
  route('GET', '/centers/{id}/package-credits/history', ({ user, params }) => {
    const center = centerOf(user, params.id);
    const at = (days) => new Date(Date.now() - days * DAY).toISOString();
    const balance = creditsOf(center).balance;
    return dataReply({
      entries: [
        { kind: 'LAUNCH', at: at(120), balanceAfter: 0, days: 30 },
        { kind: 'LOAD', at: at(80), balanceAfter: 1500, packages: 1500 },
        { kind: 'UNLIMITED_DAYS', at: at(40), balanceAfter: 900, days: 7 },
        { kind: 'LOAD', at: at(6), balanceAfter: balance + 20, packages: 2000 },
        { kind: 'LOAD', at: at(2), balanceAfter: balance, packages: -20 },
        // Entries the client skips: an unknown kind, a numeric time, a balance as text.
        { kind: 'GIFT', at: at(3), balanceAfter: 10 },
        { kind: 'LOAD', at: 1700000000000, balanceAfter: 5, packages: 5 },
        { kind: 'LOAD', at: at(1), balanceAfter: '12', packages: 12 },
        'bozuk kayıt',
      ],
    });
  });
}
