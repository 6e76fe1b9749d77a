// A restaurant's balance (GET "/restaurant-balances/{id}"): where the centre stands with
// it now, its due date, and the figures of the asked period (`period.breakdown`). Only
// for users with the finance right.
import { forbidden, notFound, dataReply } from '../http.js';
import { restaurantAccount } from './account_statements.js';

export function register({ route }, { S, canWriteFinance, centerScope }) {
  route('GET', '/restaurant-balances/{id}', ({ user, params, query }) => {
    if (!canWriteFinance(user)) throw forbidden('Bu hesabın bakiyeyi görme yetkisi yok.', 'FINANCE_FORBIDDEN');
    const restaurant = S().restaurants.find((r) => r.id === params.id);
    if (!restaurant) throw notFound('Restoran bulunamadı.', 'RESTAURANT_NOT_FOUND');
    centerScope(user, restaurant.centerId);
    const from = query.from ? Date.parse(query.from) : -Infinity;
    const to = query.to ? Date.parse(query.to) : Infinity;
    const inPeriod = (iso) => { const t = Date.parse(iso ?? ''); return t >= from && t <= to; };
    const delivered = S().orders.filter((o) => o.restaurantId === restaurant.id && o.status === 'DELIVERED' && inPeriod(o.deliveredAt ?? o.updatedAt));
    const sum = (list, pick) => list.reduce((n, o) => n + (pick(o) ?? 0), 0);
    // The same account as the directory and the statements: a due day whenever a balance
    // is open, whichever side owes.
    const { balanceKurus: balance, overdue, paymentDueAt } = restaurantAccount(restaurant, Date.now());
    const entries = S().balanceEntries.filter((e) => e.restaurantId === restaurant.id && inPeriod(e.createdAt));
    const limit = Math.max(0, Math.min(200, Number(query.limit ?? 50) || 0));
    const offset = Math.max(0, Number(query.offset ?? 0) || 0);
    return dataReply({
      restaurantId: restaurant.id, restaurantName: restaurant.name, balanceKurus: balance,
      overdue, paymentDueAt,
      period: {
        from: query.from ?? null, to: query.to ?? null,
        breakdown: {
          deliveredOrderCount: delivered.length,
          courierCashCollectionKurus: sum(delivered.filter((o) => o.collectionMethod === 'CASH'), (o) => o.collectAmountKurus ?? o.totalKurus),
          courierPosCollectionKurus: sum(delivered.filter((o) => o.collectionMethod === 'POS'), (o) => o.collectAmountKurus ?? o.totalKurus),
          deliveryServiceKurus: delivered.length * (restaurant.deliveryFeeKurus ?? 0),
        },
      },
      entries: entries.slice(offset, offset + limit), total: entries.length,
    });
  });
}
