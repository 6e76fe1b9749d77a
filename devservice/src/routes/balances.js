// Money accounts: payment and cash entries on restaurant and courier balances.
import { createHash } from 'node:crypto';
import { badRequest, forbidden, notFound, dataReply, isoNow } from '../http.js';

const MONEY_TYPES = {
  restaurant: new Set(['CENTER_RECEIVED_PAYMENT', 'CENTER_SENT_PAYMENT']),
  courier: new Set(['COURIER_PAYOUT', 'COURIER_CASH_HANDOVER']),
};

export const MOVEMENT_LABELS = {
  CENTER_RECEIVED_PAYMENT: 'Para Alındı',
  CENTER_SENT_PAYMENT: 'Para Verildi',
  COURIER_CASH_HANDOVER: 'Kuryeden Nakit Alındı',
  COURIER_PAYOUT: 'Kuryeye Ödeme',
};

export function register({ route }, { svc, S, canWriteFinance, centerScope, requireObject }) {
  function moneyEntry(kind, user, id, body) {
    if (!/^[A-Za-z0-9_-]+$/.test(id)) throw notFound();
    if (!canWriteFinance(user)) throw forbidden('Bu hesap ödeme kaydı oluşturamaz.', 'FINANCE_FORBIDDEN');
    const list = kind === 'restaurant' ? S().restaurants : S().couriers;
    const record = list.find((r) => r.id === id);
    if (!record) throw notFound(kind === 'restaurant' ? 'Restoran bulunamadı.' : 'Kurye bulunamadı.', kind === 'restaurant' ? 'RESTAURANT_NOT_FOUND' : 'COURIER_NOT_FOUND');
    centerScope(user, record.centerId);
    requireObject(body);
    const problems = [];
    if (!MONEY_TYPES[kind].has(body.type)) problems.push('Hareket türü geçersiz.');
    if (!Number.isInteger(body.amountKurus) || body.amountKurus < 1) problems.push('Tutar en az 1 kuruş olmalı.');
    if (typeof body.note !== 'string' || body.note.trim().length < 3) problems.push('Açıklama en az 3 karakter olmalı.');
    if (problems.length) throw badRequest(problems);
    // A payment received from a restaurant raises its balance (it owes less), one sent
    // lowers it; a courier's hand-over lowers the cash it holds, a payout the pay it is owed.
    const sign = body.type === 'CENTER_RECEIVED_PAYMENT' ? 1 : -1;
    const field = kind === 'restaurant' ? 'balanceKurus' : body.type === 'COURIER_CASH_HANDOVER' ? 'cashBalanceKurus' : 'earningsKurus';
    record[field] = (record[field] ?? 0) + sign * body.amountKurus;
    const entry = {
      id: `bal_${createHash('sha1').update(`${Date.now()}:${S().balanceEntries.length}:${id}`).digest('hex').slice(0, 16)}`,
      type: body.type, amountKurus: body.amountKurus, note: body.note.trim(), label: MOVEMENT_LABELS[body.type],
      [kind === 'restaurant' ? 'restaurantId' : 'courierId']: id, centerId: record.centerId,
      createdAt: isoNow(), createdByUserId: user.id, balanceAfterKurus: record[field],
    };
    S().balanceEntries.push(entry);
    if (kind === 'restaurant') {
      svc.hub.emit('restaurant.balance.entry.created', { restaurantId: id, entryId: entry.id, actorUserId: user.id }, { organizationId: record.centerId });
    }
    return dataReply(entry, 201);
  }
  route('POST', '/restaurant-balances/{id}/entries', ({ user, params, body }) => moneyEntry('restaurant', user, params.id, body));
  route('POST', '/couriers/{id}/balance-entries', ({ user, params, body }) => moneyEntry('courier', user, params.id, body));
}
