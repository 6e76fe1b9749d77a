// The demo's automatic-dispatch controls and its look back: each centre's H3 dispatch
// settings (time windows, an excluded zone), a pause, the pool switches, the learned
// values with a pending proposal, and weeks of finished orders with a log of drop-off
// address changes. Deterministic; uses its own random stream so the rest of the seed
// and the simulation stay as they were.
import { rng, newOrder, advanceTo } from './seed.js';

const iso = (ms) => new Date(ms).toISOString();
const DAY = 86400000;

export function seedDispatchControls(state, now) {
  const kadikoy = state.centers.find((c) => c.id === 'cnt_kadikoy');
  const besiktas = state.centers.find((c) => c.id === 'cnt_besiktas');
  Object.assign(kadikoy, {
    h3DispatchSettings: {
      enabled: true, corridorSeconds: 180, pickupReachSeconds: 300, dropoffReachSeconds: 300, boundaryReachSeconds: 240,
      groupMaxExtraSeconds: 300, readyToleranceSeconds: 180, reassignGainSeconds: 180, maxReassignments: 2,
      courierCapacityPackages: 3, capacityOverflowPackages: 1, poolReachSeconds: 900,
      disabledZoneIds: ['zon_kdk_3'],
      activeWindows: [{ start: '09:00', end: '02:00', action: 'ON' }, { start: '15:30', end: '16:30', action: 'OFF' }],
    },
    automaticOfferControl: { paused: false },
    courierPoolAutoPublishEnabled: true, courierPoolAutoPublishDelayMinutes: 10,
    courierPoolModeEnabled: false,
  });
  Object.assign(besiktas, {
    h3DispatchSettings: {
      enabled: true, corridorSeconds: 120, pickupReachSeconds: 300, dropoffReachSeconds: 300, boundaryReachSeconds: 300,
      groupMaxExtraSeconds: 240, readyToleranceSeconds: 180, reassignGainSeconds: 180, maxReassignments: 2,
      courierCapacityPackages: 3, capacityOverflowPackages: 2, poolReachSeconds: 600,
      disabledZoneIds: [], activeWindows: [{ start: '10:00', end: '23:00', action: 'ON' }],
    },
    // A pause of the service's automatic dispatch until later today.
    automaticOfferControl: { paused: true, pausedUntil: iso(now + 45 * 60000), reason: 'OPERATOR' },
    courierPoolAutoPublishEnabled: false, courierPoolAutoPublishDelayMinutes: 10,
    courierPoolModeEnabled: true,
  });

  const kdkRestaurants = state.restaurants.filter((r) => r.centerId === 'cnt_kadikoy');
  state.learnedValues = {
    cnt_kadikoy: {
      approved: { speedFactor: 1.08, pickupServiceSeconds: 150, dropoffServiceSeconds: 180, restaurantPrepDelaySeconds: { [kdkRestaurants[0].id]: 120, [kdkRestaurants[1].id]: -30 } },
      proposal: {
        values: { speedFactor: 1.12, pickupServiceSeconds: 165, restaurantPrepDelaySeconds: { [kdkRestaurants[0].id]: 150, [kdkRestaurants[4].id]: 61 } },
        computedAt: iso(now - 5 * 3600000),
      },
    },
    cnt_besiktas: { approved: {}, proposal: { values: {}, computedAt: null } },
  };

  seedPastOrders(state, now);
  seedAddressChanges(state, now);
}

/** Five weeks of finished orders per centre, a few each hour of service. */
function seedPastOrders(state, now) {
  const saved = { random: state.random, pick: state.pick, counters: { ...state.dailyCounters } };
  const random = rng(4242);
  state.random = random;
  state.pick = (list) => list[Math.floor(random() * list.length)];
  try {
    for (const [centerId, perDay] of [['cnt_kadikoy', 12], ['cnt_besiktas', 4]]) {
      const code = state.centers.find((c) => c.id === centerId).code;
      for (let day = 35; day >= 2; day -= 1) {
        for (let n = 0; n < perDay; n += 1) {
          const created = now - day * DAY + Math.floor((n / perDay) * 12 * 3600000) - 6 * 3600000;
          const order = newOrder(state, centerId, created);
          order.displayCode = `${code}-${String(n + 1).padStart(4, '0')}`;
          order.dailyNumber = n + 1;
          const cancelled = random() < 0.08;
          advanceTo(state, order, cancelled ? 'CANCELLED' : 'DELIVERED', created + (25 + Math.floor(random() * 30)) * 60000);
          if (cancelled) order.cancellationReason = state.pick(['CUSTOMER_REQUEST', 'RESTAURANT_CLOSED', 'ADDRESS_UNREACHABLE']);
        }
      }
    }
  } finally {
    state.random = saved.random;
    state.pick = saved.pick;
    state.dailyCounters = saved.counters;
  }
}

/** The log of drop-off address changes of the past weeks, newest last. */
function seedAddressChanges(state, now) {
  const random = rng(777);
  const finished = state.orders.filter((o) => o.centerId === 'cnt_kadikoy' && o.status === 'DELIVERED');
  const who = [['COURIER', 'Ahmet Çelik'], ['CENTER', 'Deniz Arslan'], ['ADMIN', ''], ['COURIER', 'Mustafa Aksoy'], ['CENTER', 'Elif Şahin']];
  const log = (state.dropoffAddressChanges ??= []);
  const count = Math.min(64, finished.length);
  for (let i = 0; i < count; i += 1) {
    const order = finished[Math.floor((i / count) * finished.length)];
    const [role, name] = who[i % who.length];
    const before = order.deliveryFeeKurus;
    const fee = i % 3 === 0 ? before : before + 750;
    const earning = order.courierEarningKurus;
    log.push({
      id: `dac_seed_${String(i + 1).padStart(3, '0')}`, orderId: order.id, displayCode: order.displayCode, centerId: order.centerId,
      previousAddress: order.dropoff.fullText.replace(/No:\d+/, `No:${1 + Math.floor(random() * 90)}`), newAddress: order.dropoff.fullText,
      previousPoint: order.dropoff.point, newPoint: order.dropoff.point,
      previousDeliveryFeeKurus: before, nextDeliveryFeeKurus: fee,
      previousCourierEarningKurus: earning, nextCourierEarningKurus: fee === before ? earning : earning + 500,
      changedByRole: role, changedByName: name || null, changedAt: iso(Date.parse(order.createdAt) + 8 * 60000),
    });
  }
  log.sort((a, b) => (a.changedAt < b.changedAt ? -1 : a.changedAt > b.changedAt ? 1 : 0));
}
