// The running day: couriers ride their streets, orders are created and move through
// their states, and now and then a message, request or intervention arrives.
import { placeCourier, newOrder, setStatus, nextStatus, simulateCourier, simulateOrder, stageTicks, joinLargeDay, LARGE_FINISHED_KEPT, ACTIVE_STATUSES } from './seed.js';
import { interventionTick } from './routes/interventions.js';
import { addRestaurantMessage } from './order_conversations.js';

const TARGET_ACTIVE = { cnt_kadikoy: 12, cnt_besiktas: 4 };
const NOTIFY = { CREATED: 'NEW_ORDER', DELIVERED: 'ORDER_DELIVERED', CANCELLED: 'ORDER_CANCELLED' };

// A turn of the day comes every `ms` milliseconds only for a whole number of at least 10
// (the command line's --tick-ms and POST /__test/simulation's tickMs alike).
export const MIN_TICK_MS = 10;
export function isTickMs(ms) {
  return Number.isInteger(ms) && ms >= MIN_TICK_MS;
}

// Extra location fixes a second (--extra-fixes): a whole number from 0 to this.
export const MAX_EXTRA_FIXES = 100000;
export function isExtraFixes(n) {
  return Number.isInteger(n) && n >= 0 && n <= MAX_EXTRA_FIXES;
}
// How often the extra fixes are sent, in bursts (a courier's app reports on its own clock,
// so they come spread over the second rather than with the day's turns).
const EXTRA_FIX_MS = 50;

export class Simulation {
  constructor(state, hub, { tickMs = 2000, extraFixes = 0 } = {}) {
    this.state = state;
    this.hub = hub;
    this.tickMs = tickMs;
    this.timer = null;
    // `extraFixes` location events a second over the day's own, for trying the program
    // under a denser stream: the online couriers in turn, each where it has ridden since
    // the day's last turn.
    this.extraFixes = extraFixes;
    this.extraTimer = null;
    this.extraSent = 0;
    this.extraSince = 0;
    this.extraNext = 0;
    this.lastTickAt = Date.now();
  }

  get running() {
    return this.timer !== null;
  }

  start() {
    if (this.timer) return;
    this.timer = setInterval(() => this.tick(), this.tickMs);
    this.timer.unref?.();
    if (this.extraFixes > 0) {
      this.extraSince = Date.now();
      this.extraSent = 0;
      // The count due is read from the time gone, so a late timer sends what it owes.
      this.extraTimer = setInterval(() => {
        const due = Math.floor(((Date.now() - this.extraSince) * this.extraFixes) / 1000);
        this.extraFixStep(due - this.extraSent);
      }, EXTRA_FIX_MS);
      this.extraTimer.unref?.();
    }
  }

  stop() {
    clearInterval(this.timer);
    this.timer = null;
    clearInterval(this.extraTimer);
    this.extraTimer = null;
  }

  /** Sends `count` extra location fixes, the online couriers in turn. */
  extraFixStep(count) {
    if (count <= 0) return;
    const s = this.state;
    const online = s.couriers.filter((c) => c.availability !== 'OFFLINE');
    this.extraSent += count;
    if (online.length === 0) return;
    const now = Date.now();
    const seconds = Math.max(0, now - this.lastTickAt) / 1000;
    for (let i = 0; i < count; i += 1) {
      const courier = online[this.extraNext % online.length];
      this.extraNext = (this.extraNext + 1) % online.length;
      const sim = simulateCourier(s, courier);
      // where the courier has ridden since the last turn; the turn itself moves it on as before
      const meters = sim.meters;
      sim.meters += sim.speed * seconds;
      const location = placeCourier(courier, now);
      sim.meters = meters;
      this.hub.emit('courier.location.updated', { courierId: courier.id, location }, { organizationId: courier.centerId });
    }
  }

  setTickMs(ms) {
    this.tickMs = ms;
    if (this.running) { this.stop(); this.start(); }
  }

  tick() {
    const s = this.state;
    const now = Date.now();
    const seconds = this.tickMs / 1000;
    s.tick += 1;
    this.lastTickAt = now;

    for (const courier of s.couriers) {
      if (courier.availability === 'OFFLINE') continue;
      // Couriers added through the test API or a route come without simulation fields.
      const sim = simulateCourier(s, courier);
      sim.meters += sim.speed * seconds;
      const location = placeCourier(courier, now);
      this.hub.emit('courier.location.updated', { courierId: courier.id, location }, { organizationId: courier.centerId });
    }

    const active = {};
    for (const order of s.orders) {
      if (!ACTIVE_STATUSES.has(order.status)) continue;
      const sim = simulateOrder(order);
      sim.stageTicks += 1;
      const next = sim.stageTicks < stageTicks(order) ? null : nextStatus(order.status);
      if (next) {
        const previous = order.status;
        setStatus(s, order, next, now);
        this.#orderEvent(order, previous);
      }
      if (ACTIVE_STATUSES.has(order.status)) active[order.centerId] = (active[order.centerId] ?? 0) + 1;
    }

    const targets = { ...TARGET_ACTIVE };
    for (const centerId of Object.keys(s.largeDays ?? {})) targets[centerId] ??= 0;
    for (const [centerId, target] of Object.entries(targets)) {
      const count = active[centerId] ?? 0;
      const day = s.largeDays?.[centerId];
      if (day) {
        // A large centre's new orders arrive as others finish.
        for (let k = count; k < target + day.active; k += 1) this.#orderEvent(joinLargeDay(s, newOrder(s, centerId, now)), null);
        forgetFinished(s, day);
      } else if (count < target && s.random() < 0.5) {
        const order = newOrder(s, centerId, now);
        this.#orderEvent(order, null);
      }
    }

    const kdk = 'cnt_kadikoy';
    if (s.tick % 17 === 0) {
      // A courier writes only into a thread that still takes messages.
      const thread = s.pick(s.supportThreads.filter((t) => t.centerId === kdk && t.status !== 'CLOSED' && t.canReply !== false && !(t.closesAt && Date.parse(t.closesAt) <= now)));
      if (thread) {
        const body = s.pick(['Restorana vardım, paketi bekliyorum.', 'Müşteri telefonu açmıyor.', 'Lastik patladı, 10 dk gecikeceğim.', 'Teslim ettim.']);
        thread.unreadMessageCount = Number(thread.unreadMessageCount) + 1;
        thread.lastMessageAt = new Date(now).toISOString();
        thread.lastMessagePreview = body;
        // Messages already opened get the message itself; the others are built from the
        // last preview when they are first opened.
        const courier = s.couriers.find((c) => c.id === thread.courierId);
        s.supportMessages?.[thread.id]?.push({ id: `msg_${s.tick}`, threadId: thread.id, body, senderUserId: `usr_${thread.courierId}`, senderRole: 'COURIER', senderName: courier?.fullName ?? thread.courierName, createdAt: thread.lastMessageAt });
        this.hub.emit('courier.support.updated', { threadId: thread.id, courierId: thread.courierId, messageId: `msg_${s.tick}`, action: 'MESSAGE', senderRole: 'COURIER' }, { organizationId: kdk });
      }
    }
    if (s.tick % 23 === 0) {
      const order = s.orders.find((o) => o.centerId === kdk && ACTIVE_STATUSES.has(o.status));
      if (order) {
        // The restaurant writes into the order's conversation; its unread count and the
        // centre's summary grow with it.
        const body = s.pick(['Paket hazır, kurye ne zaman gelir?', 'Müşteri zili çalışmıyor diyor.', 'İçecek eksikti, pakete ekledik.']);
        const message = addRestaurantMessage(s, order, `omsg_${s.tick}`, body, new Date(now).toISOString());
        this.hub.emit('order.message.created', { orderId: order.id, messageId: message.id, channel: 'RESTAURANT_CENTER', senderRole: 'RESTAURANT_STAFF', senderUserId: message.senderUserId }, { organizationId: kdk });
      }
    }
    if (s.tick % 41 === 0) {
      const late = s.orders.find((o) => o.centerId === kdk && o.status === 'AT_PICKUP');
      const intervention = {
        id: `int_t${s.tick}`, centerId: kdk, status: 'OPEN', kind: 'DELIVERY_SLA_RISK', priority: s.tick % 2 ? 'HIGH' : 'CRITICAL',
        title: 'Paket restoranda bekliyor', details: `${late?.displayCode ?? 'Bir sipariş'} hazır, kurye henüz almadı.`,
        detectedAt: new Date(now).toISOString(), orderId: late?.id ?? null, courierId: late?.activeCourierId ?? null, restaurantId: late?.restaurantId ?? null,
      };
      s.interventions.push(intervention);
      this.hub.emit('dispatch.intervention.updated', { interventionId: intervention.id, status: 'OPEN' }, { organizationId: kdk });
    }
    // Interventions whose situation is over close, each announced live.
    interventionTick(s, this.hub, now);
    if (s.tick % 97 === 0) {
      const request = { id: `mrq_t${s.tick}`, centerId: kdk, kind: s.tick % 2 ? 'COURIER' : 'RESTAURANT', status: 'PENDING', fullName: s.pick(['Yasin Er', 'Koray Tan', 'Lezzet Durağı']), createdAt: new Date(now).toISOString() };
      s.membershipRequests.push(request);
      this.hub.emit('center.membership-request.created', { requestId: request.id, kind: request.kind }, { organizationId: kdk });
    }
  }

  #orderEvent(order, previous) {
    this.hub.emit('order.status.updated', {
      orderId: order.id, displayCode: order.displayCode, status: order.status, previousStatus: previous,
      version: order.version, courierId: order.activeCourierId, notificationKind: NOTIFY[order.status] ?? 'NONE', notifyCenter: true,
    }, { organizationId: order.centerId });
  }
}

// Drops the oldest finished orders of a large centre beyond the ones it keeps, a batch at
// a time (each drop reads the whole order list once).
function forgetFinished(state, day) {
  const excess = day.finished.length - LARGE_FINISHED_KEPT;
  if (excess < 500) return;
  const gone = new Set(day.finished.splice(0, excess));
  let kept = 0;
  for (const order of state.orders) if (!gone.has(order)) state.orders[kept++] = order;
  state.orders.length = kept;
}
