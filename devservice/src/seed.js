// The demo day: two Istanbul centres with their restaurants, couriers, orders,
// conversations, requests and interventions. Deterministic for a given seed.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { STREETS, pointAlong, cellOf, polylineLength, distanceMeters } from './geo.js';
import { seedDispatchControls } from './seed_dispatch.js';

const here = fileURLToPath(new URL('.', import.meta.url));
export const USERS_FILE = `${here}../seed/users.json`;

export function loadUsers(file = USERS_FILE) {
  return JSON.parse(readFileSync(file, 'utf8')).users.map((u) => ({ ...u }));
}

export function rng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const CENTERS = [
  { id: 'cnt_kadikoy', name: 'Velmora Kadıköy Operasyon Merkezi', code: 'KDK', district: 'Kadıköy', address: 'Caferağa Mah. Sakız Sok. No:14, Kadıköy/İstanbul', point: [40.9868, 29.0262] },
  { id: 'cnt_besiktas', name: 'Velmora Beşiktaş Operasyon Merkezi', code: 'BJK', district: 'Beşiktaş', address: 'Sinanpaşa Mah. Ihlamurdere Cad. No:31, Beşiktaş/İstanbul', point: [41.0438, 29.0043] },
  // A new centre that has not completed its operations set-up yet (no main area).
  { id: 'cnt_uskudar', name: 'Velmora Üsküdar Operasyon Merkezi', code: 'USK', district: 'Üsküdar', address: 'Mimar Sinan Mah. Hakimiyeti Milliye Cad. No:42, Üsküdar/İstanbul', point: [41.0259, 29.0155], setupRequired: true },
];
const REGISTRATION_CODES = { cnt_kadikoy: '4821', cnt_besiktas: '3907', cnt_uskudar: '5164' };
const H3_SETTINGS = {
  enabled: true, corridorSeconds: 180, pickupReachSeconds: 300, dropoffReachSeconds: 300, boundaryReachSeconds: 300,
  groupMaxExtraSeconds: 240, readyToleranceSeconds: 180, reassignGainSeconds: 180, maxReassignments: 2,
  courierCapacityPackages: 3, capacityOverflowPackages: 2, poolReachSeconds: 900, disabledZoneIds: [], activeWindows: [],
};

const RESTAURANTS = [
  ['cnt_kadikoy', 'Cemal Usta Dürüm', 'Caferağa Mah. Güneşli Bahçe Sok. No:21, Kadıköy/İstanbul', [40.9889, 29.0268]],
  ['cnt_kadikoy', 'Moda Balık Evi', 'Caferağa Mah. Moda Cad. No:184, Kadıköy/İstanbul', [40.9836, 29.0258]],
  ['cnt_kadikoy', 'Bahariye Pide Salonu', 'Osmanağa Mah. Bahariye Cad. No:57, Kadıköy/İstanbul', [40.9882, 29.0299]],
  ['cnt_kadikoy', 'Yeldeğirmeni Kahvaltı Evi', 'Rasimpaşa Mah. Karakolhane Cad. No:36, Kadıköy/İstanbul', [40.9951, 29.0318]],
  ['cnt_kadikoy', 'Kuşdili Köftecisi', 'Osmanağa Mah. Kuşdili Cad. No:12, Kadıköy/İstanbul', [40.9897, 29.0327]],
  ['cnt_kadikoy', 'Fenerbahçe Mantı Evi', 'Fenerbahçe Mah. Fener Kalamış Cad. No:88, Kadıköy/İstanbul', [40.9738, 29.0411]],
  ['cnt_kadikoy', 'Kozyatağı Lahmacun', 'Kozyatağı Mah. Değirmen Sok. No:9, Kadıköy/İstanbul', [40.9768, 29.0912]],
  ['cnt_kadikoy', 'Göztepe Pastanesi', 'Göztepe Mah. Bağdat Cad. No:243, Kadıköy/İstanbul', [40.9731, 29.0618]],
  ['cnt_kadikoy', 'Acıbadem Burger Atölyesi', 'Acıbadem Mah. Acıbadem Cad. No:104, Kadıköy/İstanbul', [41.0052, 29.0468]],
  ['cnt_kadikoy', 'Koşuyolu Ev Yemekleri', 'Koşuyolu Mah. Muhittin Üstündağ Cad. No:47, Kadıköy/İstanbul', [41.0108, 29.0392]],
  ['cnt_kadikoy', 'Suadiye Sushi', 'Suadiye Mah. Bağdat Cad. No:402, Kadıköy/İstanbul', [40.9618, 29.0829]],
  ['cnt_kadikoy', 'Caddebostan Tantuni', 'Caddebostan Mah. Bağdat Cad. No:318, Kadıköy/İstanbul', [40.9683, 29.0697]],
  ['cnt_kadikoy', 'Erenköy Çiğ Köfte', 'Erenköy Mah. Ethem Efendi Cad. No:23, Kadıköy/İstanbul', [40.9717, 29.0763]],
  ['cnt_kadikoy', 'Hasanpaşa Kebap', 'Hasanpaşa Mah. Fahrettin Kerim Gökay Cad. No:15, Kadıköy/İstanbul', [40.9965, 29.0405]],
  ['cnt_kadikoy', 'Bostancı Döner', 'Bostancı Mah. Emin Ali Paşa Cad. No:71, Kadıköy/İstanbul', [40.9589, 29.0951]],
  ['cnt_besiktas', 'Beşiktaş Çarşı Kokoreç', 'Sinanpaşa Mah. Köyiçi Cad. No:8, Beşiktaş/İstanbul', [41.0432, 29.0051]],
  ['cnt_besiktas', 'Ortaköy Kumpir Evi', 'Ortaköy Mah. Mecidiye Köprüsü Sok. No:3, Beşiktaş/İstanbul', [41.0474, 29.0262]],
  ['cnt_besiktas', 'Abbasağa Börekçisi', 'Cihannüma Mah. Şair Nedim Cad. No:46, Beşiktaş/İstanbul', [41.0466, 29.0076]],
  ['cnt_besiktas', 'Yıldız Pide ve Kebap', 'Yıldız Mah. Barbaros Blv. No:122, Beşiktaş/İstanbul', [41.0512, 29.0091]],
  ['cnt_besiktas', 'Balmumcu Ev Mutfağı', 'Balmumcu Mah. Barbaros Blv. No:187, Beşiktaş/İstanbul', [41.0617, 29.011]],
];

const COURIERS = {
  cnt_kadikoy: ['Ahmet Çelik', 'Mehmet Yıldız', 'Mustafa Aksoy', 'Hüseyin Polat', 'Ali Kurt', 'Hasan Özdemir', 'İbrahim Erdoğan', 'Osman Tekin', 'Yusuf Kılıç', 'Emre Aslan', 'Burak Doğan', 'Oğuz Şimşek', 'Serkan Çetin', 'Kemal Güneş', 'Tolga Uçar', 'Cem Karaca', 'Volkan Bulut', 'Umut Akın', 'Onur Yavuz', 'Barış Korkmaz'],
  cnt_besiktas: ['Gökhan Erdem', 'Sinan Kaplan', 'Eren Tunç', 'Kaan Özkan', 'Alper Duman', 'Fatih Bozkurt'],
};
const STREETS_OF = { cnt_kadikoy: ['bagdat', 'sogutlucesme', 'moda', 'fenerbahce', 'kozyatagi'], cnt_besiktas: ['barbaros', 'ciragan'] };

export const DROPOFF_STREETS = {
  cnt_kadikoy: [
    ['Caferağa Mah.', 'Dr. Esat Işık Cad.', [40.9849, 29.0266]], ['Osmanağa Mah.', 'Mühürdar Cad.', [40.9892, 29.0248]],
    ['Rasimpaşa Mah.', 'Uzun Hafız Sok.', [40.9968, 29.0296]], ['Zühtüpaşa Mah.', 'Şair Nefi Sok.', [40.9838, 29.0383]],
    ['Feneryolu Mah.', 'Tütüncü Mehmet Efendi Cad.', [40.9789, 29.0523]], ['Göztepe Mah.', 'Tanzimat Sok.', [40.9772, 29.0607]],
    ['Caddebostan Mah.', 'Operatör Raif Bey Sok.', [40.9675, 29.0642]], ['Suadiye Mah.', 'Kazım Özalp Sok.', [40.9628, 29.0812]],
    ['Fenerbahçe Mah.', 'Kalamış Fener Cad.', [40.9757, 29.0399]], ['Acıbadem Mah.', 'Tekin Sok.', [41.0038, 29.0487]],
    ['Koşuyolu Mah.', 'Mahmut Yesari Sok.', [41.0119, 29.0371]], ['Hasanpaşa Mah.', 'Fahrettin Kerim Gökay Cad.', [40.9971, 29.0423]],
  ],
  cnt_besiktas: [
    ['Sinanpaşa Mah.', 'Ihlamurdere Cad.', [41.0446, 29.0037]], ['Türkali Mah.', 'Nüzhetiye Cad.', [41.0457, 29.0021]],
    ['Cihannüma Mah.', 'Hasfırın Cad.', [41.0455, 29.0113]], ['Yıldız Mah.', 'Yıldız Posta Cad.', [41.0528, 29.0134]],
    ['Ortaköy Mah.', 'Dereboyu Cad.', [41.0495, 29.0243]], ['Dikilitaş Mah.', 'Emirhan Cad.', [41.0563, 29.0062]],
  ],
};

const iso = (ms) => new Date(ms).toISOString();

/** The parts of a seeded address "<Mahalle> Mah. <Sokak> No:<n>, <İlçe>/<İl>", as an address record keeps them. */
export function addressComponents(fullText) {
  const m = /^(.+? Mah\.) (.+?) No:([^,\s]+), ([^/]+)\/(.+)$/.exec(fullText);
  if (!m) return null;
  return { province: m[5], district: m[4], neighborhood: m[1], street: m[2], buildingNumber: m[3], buildingName: null, apartmentNumber: null, additionalText: null };
}

export function buildState(seed = 20260909, now = Date.now()) {
  const random = rng(seed);
  const pick = (list) => list[Math.floor(random() * list.length)];
  const state = {
    centers: [], restaurants: [], couriers: [], orders: [], membershipRequests: [], reports: [],
    supportThreads: [], interventions: [], balanceEntries: [],
    deviceActivity: [], deletionRequests: [], centerApplications: [], zones: {},
    dailyCounters: {}, orderSerial: 1000, random, pick, tick: 0,
  };

  for (const c of CENTERS) {
    state.centers.push({
      id: c.id, name: c.name, code: c.code, status: 'ACTIVE', operationsSetupStatus: c.setupRequired ? 'REQUIRED' : 'COMPLETED',
      registrationCode: REGISTRATION_CODES[c.id],
      h3DispatchSettings: c.setupRequired ? { ...H3_SETTINGS, enabled: false }
        : { ...H3_SETTINGS, ...(c.id === 'cnt_besiktas' ? { enabled: false, maxReassignments: 3 } : {}) },
      courierPoolAutoPublishEnabled: c.id !== 'cnt_besiktas', courierPoolAutoPublishDelayMinutes: 10,
      address: { fullText: c.address, point: { latitude: c.point[0], longitude: c.point[1] } },
      phone: c.id === 'cnt_kadikoy' ? '0216 345 67 89' : '0212 259 41 30',
      maxActivePackagesPerCourier: 3, automaticOfferSettings: { maxPackagesPerCourier: 3, enabled: true },
      zoneMatchMode: 'PICKUP_AND_DROPOFF', timezone: 'Europe/Istanbul',
      courierDispatchDefaults: { cashOrdersEnabled: true, posOrdersEnabled: c.id !== 'cnt_besiktas' },
      manualDispatchActionSettings: { courierPoolEnabled: true, singleOfferEnabled: true, multiOfferEnabled: true, singleForceAssignEnabled: true, multiForceAssignEnabled: true },
      courierPoolModeEnabled: false,
      // Kadıköy's record carries its credit view; the others are read from the credits route.
      ...(c.id === 'cnt_kadikoy' ? { packageCreditView: { balance: 1840, unlimited: false, unlimitedDaysLeft: 0, unlimitedUntil: null, exhausted: false, thisMonthDelivered: 2316 } } : {}),
      createdAt: iso(now - 400 * 86400000), updatedAt: iso(now - 3 * 86400000),
    });
    state.dailyCounters[c.id] = 0;
    if (c.setupRequired) state.zones[c.id] = [];
  }

  RESTAURANTS.forEach(([centerId, name, address, [lat, lng]], i) => {
    state.restaurants.push({
      id: `rst_${String(i + 1).padStart(3, '0')}`, centerId, name, status: 'ACTIVE', phone: `0216 ${300 + i} ${10 + i} ${20 + i}`,
      pickupAddress: {
        label: 'İşletme', fullText: address, point: { latitude: lat, longitude: lng }, resolutionStatus: 'RESOLVED', pinSource: 'MANUAL', h3R10: cellOf(lat, lng),
        components: addressComponents(address),
      },
      balanceKurus: Math.round(random() * 400000) - 100000, agreementStatus: 'ACTIVE', integration: null,
      createdAt: iso(now - (200 + i) * 86400000), updatedAt: iso(now - (i + 1) * 3600000),
    });
  });

  // Restaurant settings and account states the detail and statement screens read.
  state.restaurants.forEach((r, i) => {
    Object.assign(r, {
      automaticOfferPriority: 50, returnUndeliverableToRestaurant: i % 3 === 0, centerCardPos: i % 4 === 1,
      selfDeliveryEnabled: i % 5 === 2, centerPreparationExtraMinutes: i % 4 === 0 ? 5 : 0,
      returnPricing: i % 3 === 1 ? { withReturn: { mode: 'ORDER_FEE', extraKurus: 1500 } } : { withReturn: { mode: 'NONE' } },
      operationNote: i === 1 ? 'Balık siparişlerinde buz kutusu kullanılsın.' : '', paymentOverdue: i === 2 || i === 6,
      email: `${r.id.replace('rst_', 'restoran')}@velmora.test`,
    });
    // The agreed delivery fee; one restaurant has none agreed yet.
    if (i !== 5) r.deliveryFeeKurus = 8500 + (i % 4) * 500;
  });
  Object.assign(state.restaurants.find((r) => r.id === 'rst_004'), { h3GroupMaxExtraSeconds: 150 });
  Object.assign(state.restaurants.find((r) => r.id === 'rst_012'), { status: 'SUSPENDED' });

  let memberNumber = 1;
  for (const [centerId, names] of Object.entries(COURIERS)) {
    names.forEach((fullName, i) => {
      const street = STREETS_OF[centerId][i % STREETS_OF[centerId].length];
      const length = polylineLength(STREETS[street].points);
      const courier = {
        id: `cur_${String(memberNumber).padStart(3, '0')}`, centerId, fullName, memberNumber,
        phone: `05${30 + (memberNumber % 20)} ${100 + memberNumber * 7} ${10 + (memberNumber % 80)} ${20 + (memberNumber % 70)}`,
        status: 'ACTIVE', availability: i % 7 === 6 ? 'OFFLINE' : 'ONLINE', vehicleType: 'MOTORCYCLE',
        profileImageUrl: null, currentLocation: null, offerSuppression: null, finishShiftRequestedAt: null,
        dispatchSettingsOverride: null, dispatchSettingsUpdatedAt: null,
        automaticOfferControl: { paused: false, version: 1 }, routePlan: { revision: 1, stops: [] },
        cashBalanceKurus: Math.round(random() * 150000), earningsKurus: Math.round(random() * 250000),
        createdAt: iso(now - (90 + memberNumber) * 86400000), updatedAt: iso(now - memberNumber * 600000),
      };
      // Simulation fields, not part of the record.
      Object.defineProperty(courier, 'sim', { value: { street, meters: random() * length, speed: 7 + random() * 5 }, enumerable: false, writable: true });
      placeCourier(courier, now);
      state.couriers.push(courier);
      memberNumber += 1;
    });
  }
  // The drive-time factor learned for each courier (a few slower, a few faster).
  const FACTORS = [1, 1.08, 0.92, 1.15, 0.97, 1.21, 1.04, 0.88];
  state.courierSpeedFactors = Object.fromEntries(state.couriers.map((c) => [c.id, FACTORS[c.memberNumber % FACTORS.length]]));
  state.couriers.find((c) => c.id === 'cur_004').offerSuppression = { reason: 'CASH_LIMIT_REACHED', since: iso(now - 1800000) };
  // Mustafa Aksoy carries no cash; Ali Kurt has asked to end his shift; Hasan Özdemir
  // does not serve the fish restaurant.
  Object.assign(state.couriers.find((c) => c.id === 'cur_003'), {
    dispatchSettingsOverride: { cashOrdersEnabled: false }, dispatchSettingsUpdatedAt: iso(now - 5 * 86400000),
  });
  state.couriers.find((c) => c.id === 'cur_005').finishShiftRequestedAt = iso(now - 600000);
  Object.assign(state.couriers.find((c) => c.id === 'cur_006'), {
    dispatchSettingsOverride: { blockedRestaurantIds: ['rst_002'] }, dispatchSettingsUpdatedAt: iso(now - 2 * 86400000),
  });
  // Kadıköy's couriers work the zones they are listed in; a few keep values of their own
  // (a larger bag, pay by distance bands, a higher return fee, off-shift work).
  state.couriers.filter((c) => c.centerId === 'cnt_kadikoy').forEach((c, i) => {
    if (i < 4) Object.assign(c, { operationZoneIds: ['zon_kdk_1'], mainServiceAreaEnabled: i % 2 === 0 });
    else if (i < 6) Object.assign(c, { operationZoneIds: ['zon_kdk_2'], mainServiceAreaEnabled: false });
  });
  Object.assign(state.couriers.find((c) => c.id === 'cur_008'), {
    dispatchSettingsOverride: { maxActivePackages: 5, offShiftWorkEnabled: true }, dispatchSettingsUpdatedAt: iso(now - 3 * 86400000),
  });
  Object.assign(state.couriers.find((c) => c.id === 'cur_011'), {
    dispatchSettingsOverride: {
      tariff: { baseFeeKurus: 8500, perKilometerKurus: 0, distancePricing: null, distanceBands: [{ upToMeters: 3000, feeKurus: 8500 }, { upToMeters: 9000, feeKurus: 11500 }] },
      returnPricing: { withReturn: { mode: 'ORDER_FEE', extraKurus: 3500 } },
    },
    dispatchSettingsUpdatedAt: iso(now - 4 * 86400000),
  });

  // Active orders in every stage, plus a few finished ones for the history.
  const stages = ['CREATED', 'OFFERED', 'ASSIGNED', 'EN_ROUTE_TO_PICKUP', 'AT_PICKUP', 'PICKED_UP', 'EN_ROUTE_TO_DROPOFF'];
  for (let i = 0; i < 14; i += 1) {
    const centerId = i < 11 ? 'cnt_kadikoy' : 'cnt_besiktas';
    const order = newOrder(state, centerId, now - (40 - i * 2.5) * 60000);
    advanceTo(state, order, stages[i % stages.length], now - (30 - i * 2) * 60000);
  }
  for (let i = 0; i < 8; i += 1) {
    const order = newOrder(state, 'cnt_kadikoy', now - (240 - i * 20) * 60000);
    advanceTo(state, order, i === 5 ? 'CANCELLED' : 'DELIVERED', now - (200 - i * 20) * 60000);
  }
  seedSpecialOrders(state, now);

  const requests = [
    { kind: 'COURIER', fullName: 'Ramazan Öztürk', displayName: 'Ramazan Öztürk', email: 'ramazan.ozturk@ornek.test', phone: '0542 318 44 10' },
    { kind: 'COURIER', fullName: 'Efe Yurt', displayName: 'Efe Yurt', phone: '0543 902 17 66', status: 'REJECTED' },
    { kind: 'RESTAURANT', fullName: 'Nazlı Tekin', restaurantName: 'Kadıköy Midye Durağı', email: 'iletisim@midyeduragi.test', phone: '0216 418 22 90',
      pickupAddress: { fullText: 'Caferağa Mah. Mühürdar Cad. No:62, Kadıköy/İstanbul', point: { latitude: 40.9871, longitude: 29.0239 },
        components: { neighborhood: 'Caferağa Mah.', street: 'Mühürdar Cad.', district: 'Kadıköy', province: 'İstanbul' } } },
    { kind: 'COURIER', fullName: 'Ozan Kara', displayName: 'Ozan Kara', email: 'ozan.kara@ornek.test', centerId: 'cnt_besiktas' },
    { kind: 'RESTAURANT', fullName: 'Gül Şen', restaurantName: 'Moda Tatlıcısı', phone: '0216 330 11 04', pickupAddress: { fullText: 'Moda Cad. No:12, Kadıköy/İstanbul' } },
  ];
  requests.forEach((r, i) => state.membershipRequests.push({
    id: `mrq_${i + 1}`, centerId: 'cnt_kadikoy', status: 'PENDING', createdAt: iso(now - (i + 1) * 5400000), ...r,
  }));
  const report = (id, centerId, status, reason, extra) => ({
    id, centerId, status, reason, contentType: 'COURIER_SUPPORT_MESSAGE', contentId: `msg_${id}`, createdAt: iso(now - 7200000),
    reporterFullName: 'Elif Yılmaz', reportedFullName: 'Oğuz Şimşek', reportedUserId: 'usr_cur_012', reportedUserRole: 'COURIER',
    reportedUserStatus: 'ACTIVE', reportedUserSuspended: false, contentBody: 'Bir daha beni arama, adresi de bulamazsın!',
    contentCreatedAt: iso(now - 7500000), contentTruncated: false, details: '', resolutionNote: '', ...extra,
  });
  state.reports.push(
    report('rpt_1', 'cnt_kadikoy', 'OPEN', 'HARASSMENT_OR_THREAT', { details: 'Kurye müşteriye tehditkâr yazdı.' }),
    report('rpt_2', null, 'OPEN', 'SPAM_OR_FRAUD', { contentType: 'ORDER_MESSAGE', reportedFullName: 'Bahariye Pide Salonu', reportedUserId: 'usr_rst_003', reportedUserRole: 'RESTAURANT_STAFF', contentBody: 'İndirim kodu için bu bağlantıya tıklayın: bit.ly/...', createdAt: iso(now - 9600000) }),
    report('rpt_3', 'cnt_besiktas', 'OPEN', 'PERSONAL_DATA', { reportedFullName: 'Gökhan Erdem', reportedUserId: 'usr_cur_021' }),
    report('rpt_4', 'cnt_kadikoy', 'DISMISSED', 'HATEFUL_OR_ABUSIVE', { resolutionNote: 'Mesaj bağlamında sorun yok.', createdAt: iso(now - 86400000) }),
    report('rpt_5', 'cnt_kadikoy', 'OPEN', 'HATEFUL_OR_ABUSIVE', { reportedFullName: 'Zeynep Demir', reportedUserId: 'usr_ops_kdk', reportedUserRole: 'CENTER_STAFF', reporterFullName: 'Ahmet Çelik' }),
  );
  const kdkCouriers = state.couriers.filter((c) => c.centerId === 'cnt_kadikoy');
  [[0, 2, 'Restorandan paket hazır değil, 5 dk bekliyorum.'], [3, '1', 'Nakit limitim doldu, teslim edebilir miyim?'], [7, 0, 'Tamamdır, teşekkürler.'], [11, 1, 'Adreste kimse yok, arıyorum.']]
    .forEach(([idx, unread, text], i) => state.supportThreads.push({
      id: `sup_${i + 1}`, centerId: 'cnt_kadikoy', courierId: kdkCouriers[idx].id, courierName: kdkCouriers[idx].fullName,
      unreadMessageCount: unread, lastMessagePreview: text, lastMessageAt: iso(now - (i + 1) * 900000), status: 'OPEN',
    }));
  state.supportThreads.push({ id: 'sup_5', centerId: 'cnt_besiktas', courierId: 'cur_021', courierName: 'Gökhan Erdem', unreadMessageCount: 2, lastMessagePreview: 'Çarşıda trafik çok yoğun.', lastMessageAt: iso(now - 1200000), status: 'OPEN' });
  // A thread that closed an hour ago, and one that closes in ten minutes.
  state.supportThreads.push({ id: 'sup_6', centerId: 'cnt_kadikoy', courierId: kdkCouriers[5].id, courierName: kdkCouriers[5].fullName, unreadMessageCount: 0, lastMessagePreview: 'Teşekkürler, sorun çözüldü.', lastMessageAt: iso(now - 5400000), status: 'CLOSED', canReply: false });
  state.supportThreads.push({ id: 'sup_7', centerId: 'cnt_kadikoy', courierId: kdkCouriers[9].id, courierName: kdkCouriers[9].fullName, unreadMessageCount: 0, lastMessagePreview: 'Vardiyam bitiyor, son paketi bırakıyorum.', lastMessageAt: iso(now - 300000), status: 'OPEN', closesAt: iso(now + 600000) });

  // The live map's crowded spots: two couriers waiting at one restaurant, and three
  // drop-offs in one building.
  const door = state.restaurants.find((r) => r.centerId === 'cnt_kadikoy').pickupAddress.point;
  kdkCouriers.filter((c) => c.availability === 'ONLINE').slice(-2).forEach((c, i) => {
    c.sim.waitAt = [door.latitude + 0.00004 * (i + 1), door.longitude + 0.00003 * i];
    placeCourier(c, now);
  });
  const building = state.orders.filter((o) => o.centerId === 'cnt_kadikoy' && ['CREATED', 'ASSIGNED'].includes(o.status)).slice(0, 3);
  const [first] = building;
  for (const [i, o] of building.entries()) {
    if (i === 0 || !first?.dropoff?.point) continue;
    o.dropoff = { ...o.dropoff, fullText: first.dropoff.fullText, point: { latitude: first.dropoff.point.latitude + 0.00002 * i, longitude: first.dropoff.point.longitude } };
  }

  const late = state.orders.find((o) => o.centerId === 'cnt_kadikoy' && o.status === 'AT_PICKUP');
  state.interventions.push(
    { id: 'int_1', centerId: 'cnt_kadikoy', status: 'OPEN', kind: 'DELIVERY_SLA_RISK', priority: 'HIGH', title: 'Paket restoranda bekliyor', details: `${late?.displayCode ?? 'Sipariş'} 12 dakikadır hazır, kurye henüz almadı.`, detectedAt: iso(now - 720000), orderId: late?.id ?? null, courierId: late?.activeCourierId ?? null, restaurantId: late?.restaurantId ?? null },
    { id: 'int_2', centerId: 'cnt_kadikoy', status: 'OPEN', kind: 'COURIER_LOCATION_STALE', priority: 'CRITICAL', title: 'Kurye konumu güncellenmiyor', details: 'Hüseyin Polat 6 dakikadır konum göndermiyor.', detectedAt: iso(now - 1800000), courierId: 'cur_004' },
    { id: 'automatic-dispatch-excluded:cur_013', centerId: 'cnt_kadikoy', status: 'OPEN', kind: 'OFFER_REJECTIONS', priority: 'MEDIUM', title: 'Kurye otomatik atamadan çıkarıldı', details: 'Serkan Çetin üst üste üç teklifi reddetti.', detectedAt: iso(now - 2400000), courierId: 'cur_013' },
    { id: 'int_4', centerId: 'cnt_kadikoy', status: 'RESOLVED', kind: 'OFFER_ATTEMPTS_EXHAUSTED', priority: 'HIGH', title: 'Uygun kurye bulunamadı', details: 'Sipariş 6 dakika atanmadan bekledi.', detectedAt: iso(now - 5400000) },
  );
  seedDispatchControls(state, now);
  // A restaurant that applied and waits for the centre's approval; added last so the
  // seeded orders above never pick it.
  state.restaurants.push({
    id: 'rst_021', centerId: 'cnt_kadikoy', name: 'Moda Meyhanesi', status: 'PENDING', phone: '0216 414 20 21',
    pickupAddress: { label: 'İşletme', fullText: 'Caferağa Mah. Moda Cad. No:201, Kadıköy/İstanbul', point: { latitude: 40.9829, longitude: 29.0251 }, resolutionStatus: 'RESOLVED', pinSource: 'MANUAL', h3R10: cellOf(40.9829, 29.0251),
      components: addressComponents('Caferağa Mah. Moda Cad. No:201, Kadıköy/İstanbul') },
    balanceKurus: 0, agreementStatus: 'PENDING', integration: null, createdAt: iso(now - 2 * 86400000), updatedAt: iso(now - 2 * 86400000),
  });
  return state;
}

/**
 * The simulation fields of a courier that came without them (added through the test API
 * or by a route): a street of its centre (Kadıköy's for any other), a place along it and a
 * speed. Not part of the record.
 */
export function simulateCourier(state, courier) {
  if (courier.sim) return courier.sim;
  const streets = STREETS_OF[courier.centerId] ?? STREETS_OF.cnt_kadikoy;
  const street = streets[Math.floor(state.random() * streets.length)];
  const meters = state.random() * polylineLength(STREETS[street].points);
  Object.defineProperty(courier, 'sim', { value: { street, meters, speed: 7 + state.random() * 5 }, enumerable: false, writable: true });
  return courier.sim;
}

/** The simulation fields of an order that came without them. */
export function simulateOrder(order) {
  if (!order.sim) Object.defineProperty(order, 'sim', { value: { stageTicks: 0 }, enumerable: false, writable: true });
  return order.sim;
}

const FIRST_NAMES = ['Ahmet', 'Mehmet', 'Mustafa', 'Ayşe', 'Fatma', 'Emre', 'Zeynep', 'Burak', 'Elif', 'Oğuz', 'Şule', 'İbrahim', 'Gökhan', 'Derya', 'Çağlar', 'Ümit'];
const LAST_NAMES = ['Yılmaz', 'Kaya', 'Demir', 'Şahin', 'Çelik', 'Yıldız', 'Öztürk', 'Aydın', 'Özdemir', 'Arslan', 'Doğan', 'Kılıç', 'Aslan', 'Çetin', 'Koç', 'Kurt'];

/**
 * A centre ten times the demo's, for trying the program at that size: `couriers` more
 * online couriers and `orders` more active orders in the centre, spread over every active
 * state (those past the offer assigned round the new couriers). Its day stays steady: its
 * orders move through their states about thirty times slower than the demo's, each at its
 * own pace, and the simulation brings new ones as others finish (see largeDay). Returns
 * the counts added.
 */
export function seedLargeCentre(state, { centerId = 'cnt_kadikoy', orders = 8000, couriers = 2000, now = Date.now() } = {}) {
  if (!state.centers.some((c) => c.id === centerId)) throw new Error(`unknown centre ${centerId}`);
  let memberNumber = state.couriers.reduce((n, c) => Math.max(n, Number(c.memberNumber) || 0), 0);
  const added = [];
  for (let i = 0; i < couriers; i += 1) {
    memberNumber += 1;
    const courier = {
      id: `cur_l${String(memberNumber).padStart(5, '0')}`, centerId,
      fullName: `${FIRST_NAMES[i % FIRST_NAMES.length]} ${LAST_NAMES[Math.floor(i / FIRST_NAMES.length) % LAST_NAMES.length]} ${memberNumber}`,
      memberNumber, phone: `05${30 + (memberNumber % 20)} ${String(100 + (memberNumber % 900))} ${String(10 + (memberNumber % 90))} ${String(10 + ((memberNumber * 7) % 90))}`,
      status: 'ACTIVE', availability: 'ONLINE', vehicleType: 'MOTORCYCLE',
      profileImageUrl: null, currentLocation: null, offerSuppression: null, finishShiftRequestedAt: null,
      dispatchSettingsOverride: null, dispatchSettingsUpdatedAt: null,
      automaticOfferControl: { paused: false, version: 1 }, routePlan: { revision: 1, stops: [] },
      cashBalanceKurus: 0, earningsKurus: 0, createdAt: iso(now - 30 * 86400000), updatedAt: iso(now - 3600000),
    };
    simulateCourier(state, courier);
    placeCourier(courier, now);
    state.couriers.push(courier);
    added.push(courier);
  }
  const day = largeDay(state, centerId);
  const assigned = added.length ? added : state.couriers.filter((c) => c.centerId === centerId && c.availability !== 'OFFLINE');
  day.couriers.push(...assigned.map((c) => c.id));
  day.active += orders;
  for (let i = 0; i < orders; i += 1) {
    // Each order at its own point of its life, as in a day long under way: as many in
    // each state as its share of the life (a steady day from the first tick).
    const created = now - (orders - i) * 200;
    const order = joinLargeDay(state, newOrder(state, centerId, created));
    let ticks = Math.floor(state.random() * LARGE_LIFE_TICKS);
    for (const status of LARGE_STATES) {
      advanceTo(state, order, status, created + 30000);
      if (ticks < stageTicks(order)) break;
      ticks -= stageTicks(order);
    }
    order.sim.stageTicks = ticks;
  }
  return { centerId, couriers: added.length, orders };
}

// The active states an order of the ordinary flow passes through.
const LARGE_STATES = ['CREATED', 'OFFERED', 'ASSIGNED', 'EN_ROUTE_TO_PICKUP', 'AT_PICKUP', 'PICKED_UP', 'EN_ROUTE_TO_DROPOFF'];
// Ticks an order spends in each state before it moves on, and how many times longer a
// large centre's orders spend there (about half an hour from creation to delivery).
export const STAGE_TICKS = { CREATED: 3, OFFERED: 2, ASSIGNED: 3, EN_ROUTE_TO_PICKUP: 6, AT_PICKUP: 4, PICKED_UP: 2, EN_ROUTE_TO_DROPOFF: 9 };
export const LARGE_STAGE_STRETCH = 30;
const LARGE_LIFE_TICKS = LARGE_STATES.reduce((sum, status) => sum + STAGE_TICKS[status], 0) * LARGE_STAGE_STRETCH;
// How many finished orders of a large centre are kept; older ones leave the state.
export const LARGE_FINISHED_KEPT = 3000;

/** The ticks an order spends in its current state. */
export function stageTicks(order) {
  return (STAGE_TICKS[order.status] ?? 4) * (order.sim?.stretch ?? 1);
}

/**
 * The running day of a large centre: how many active orders it keeps, the couriers its
 * orders are assigned round and its orders finished so far (oldest first).
 */
export function largeDay(state, centerId) {
  if (!state.largeDays) Object.defineProperty(state, 'largeDays', { value: {}, enumerable: false, writable: true });
  state.largeDays[centerId] ??= { active: 0, couriers: [], next: 0, finished: [] };
  return state.largeDays[centerId];
}

/** Makes an order one of its large centre's: slow stages, assigned without a search. */
export function joinLargeDay(state, order) {
  Object.defineProperty(order, 'sim', { value: { stageTicks: 0, stretch: LARGE_STAGE_STRETCH, large: true }, enumerable: false, writable: true });
  return order;
}

/**
 * Gives a large centre's order its courier as it is assigned: the next of the centre's
 * couriers in turn (the service's search for a free courier reads every order, which at
 * thousands of orders a tick would stall the day).
 */
export function assignLargeOrder(state, order, ms) {
  const day = state.largeDays?.[order.centerId];
  if (!order.sim?.large || !day?.couriers.length || order.activeCourierId) return;
  order.activeCourierId = day.couriers[day.next % day.couriers.length];
  day.next += 1;
  order.courierAssignedAt = iso(ms);
}

export function placeCourier(courier, now) {
  // A courier waiting at a restaurant stays at its door (small offsets, a few metres apart).
  const [lat, lng] = courier.sim.waitAt ?? pointAlong(STREETS[courier.sim.street].points, courier.sim.meters);
  const latitude = Math.round(lat * 1e6) / 1e6;
  const longitude = Math.round(lng * 1e6) / 1e6;
  courier.currentLocation = { latitude, longitude, recordedAt: iso(now), h3R10: cellOf(latitude, longitude) };
  return courier.currentLocation;
}

export function newOrder(state, centerId, createdMs, overrides = {}) {
  const { random, pick } = state;
  const restaurant = pick(state.restaurants.filter((r) => r.centerId === centerId && r.status !== 'PENDING' && !r.simulated));
  const [hood, street, [lat, lng]] = pick(DROPOFF_STREETS[centerId]);
  const district = centerId === 'cnt_kadikoy' ? 'Kadıköy' : 'Beşiktaş';
  state.dailyCounters[centerId] += 1;
  state.orderSerial += 1;
  const daily = state.dailyCounters[centerId];
  const code = state.centers.find((c) => c.id === centerId)?.code ?? 'VLM';
  const dLat = lat + (random() - 0.5) * 0.002;
  const dLng = lng + (random() - 0.5) * 0.002;
  const total = 15000 + Math.round(random() * 60000);
  const detail = rng(state.orderSerial * 7919);
  const items = orderItems(detail);
  const routeDistanceMeters = Math.round(distanceMeters(restaurant.pickupAddress.point.latitude, restaurant.pickupAddress.point.longitude, dLat, dLng) * (1.25 + detail() * 0.2));
  const buildingNumber = String(1 + Math.floor(detail() * 120));
  const neighborhood = hood.replace(/ Mah\.$/, ' Mahallesi');
  const order = {
    id: `ord_${state.orderSerial}`, displayCode: `${code}-${String(daily).padStart(4, '0')}`, dailyNumber: daily,
    centerId, fulfillingCenterId: centerId, restaurantId: restaurant.id, restaurantName: restaurant.name,
    status: 'CREATED', source: 'MANUAL', version: 1,
    createdAt: iso(createdMs), updatedAt: iso(createdMs), readyAt: iso(createdMs + 15 * 60000), preparedAt: null,
    courierAssignedAt: null, pickedUpAt: null, deliveredAt: null, cancelledAt: null, courierWorkEndedAt: null,
    selfDeliveryStartedAt: null, deliveryDueAt: iso(createdMs + 45 * 60000),
    activeCourierId: null,
    pickup: { fullText: restaurant.pickupAddress.fullText, point: restaurant.pickupAddress.point, resolutionStatus: 'RESOLVED' },
    dropoff: {
      fullText: `${hood} ${street} No:${1 + Math.floor(random() * 120)} D:${1 + Math.floor(random() * 12)}, ${district}/İstanbul`, point: { latitude: dLat, longitude: dLng }, h3R10: cellOf(dLat, dLng),
      resolutionStatus: 'RESOLVED', pinSource: 'AUTOMATIC',
      components: { province: 'İstanbul', district, neighborhood, street, buildingNumber, buildingName: null, apartmentNumber: null, additionalText: null },
    },
    dropoffArea: { district, neighborhood },
    routeDistanceMeters,
    customer: { fullName: pick(['Ayşe K.', 'Fatma D.', 'Kerem T.', 'Merve A.', 'Ozan B.', 'Seda Y.', 'Tuna G.', 'İpek S.']), phone: '05** *** ** ' + String(10 + Math.floor(random() * 89)) },
    collectionMethod: pick(['CASH', 'POS', 'NONE', 'NONE']), deliveryFeeKurus: 4500,
    orderAmountKurus: total, collectionAmountKurus: 0, courierEarningKurus: 6500 + Math.round(routeDistanceMeters / 10),
    items, description: null, splitGroupId: null, courierPoolPublishedAt: null, sharedToPool: false, returnFlow: null,
    marketplaceProvider: null, marketplaceDecision: null, automaticHoldUntil: null, cancellationReason: null,
    marketplaceFulfillment: null, marketplaceDeliveryType: null, marketplaceOutboundIssue: null, lastCourierRelease: null,
    ...overrides,
  };
  if (!('collectionAmountKurus' in overrides)) order.collectionAmountKurus = order.collectionMethod === 'NONE' ? 0 : total + 4500;
  Object.defineProperty(order, 'sim', { value: { stageTicks: 0 }, enumerable: false, writable: true });
  state.orders.push(order);
  return order;
}

const FLOW = ['CREATED', 'OFFERED', 'ASSIGNED', 'EN_ROUTE_TO_PICKUP', 'AT_PICKUP', 'PICKED_UP', 'EN_ROUTE_TO_DROPOFF', 'DELIVERED'];
export const ACTIVE_STATUSES = new Set(['CREATED', 'SCHEDULED', 'OFFERED', 'ASSIGNED', 'EN_ROUTE_TO_PICKUP', 'AT_PICKUP', 'PICKED_UP', 'EN_ROUTE_TO_DROPOFF']);

/** The next status of an order in the ordinary flow, or null at the end. */
export function nextStatus(status) {
  const i = FLOW.indexOf(status);
  return i < 0 || i === FLOW.length - 1 ? null : FLOW[i + 1];
}

/** Moves an order through the flow up to `target`, filling the times a real day would. */
export function advanceTo(state, order, target, ms) {
  if (target === 'CANCELLED') {
    setStatus(state, order, 'CANCELLED', ms);
    return order;
  }
  while (order.status !== target) {
    const next = nextStatus(order.status);
    if (!next) break;
    setStatus(state, order, next, ms);
  }
  return order;
}

export function setStatus(state, order, status, ms) {
  const at = iso(ms);
  order.status = status;
  order.version += 1;
  order.updatedAt = at;
  if (status === 'ASSIGNED') assignLargeOrder(state, order, ms);
  if (status === 'ASSIGNED' && !order.activeCourierId) {
    const busy = new Set(state.orders.filter((o) => ACTIVE_STATUSES.has(o.status) && o.activeCourierId).map((o) => o.activeCourierId));
    const candidates = state.couriers.filter((c) => c.centerId === order.centerId && c.availability !== 'OFFLINE' && !c.finishShiftRequestedAt);
    const free = candidates.filter((c) => !busy.has(c.id));
    const courier = (free.length ? free : candidates)[0];
    if (courier) {
      order.activeCourierId = courier.id;
      order.courierAssignedAt = at;
    }
  }
  if (status === 'AT_PICKUP') order.preparedAt = at;
  if (status === 'PICKED_UP') order.pickedUpAt = at;
  if (status === 'DELIVERED' || status === 'CANCELLED') {
    if (status === 'DELIVERED') order.deliveredAt = at; else order.cancelledAt = at;
    order.courierWorkEndedAt = order.activeCourierId ? at : null;
  }
  if (order.sim) order.sim.stageTicks = 0;
  if (order.sim?.large && (status === 'DELIVERED' || status === 'CANCELLED')) state.largeDays?.[order.centerId]?.finished.push(order);
}

const MENU = [
  ['Adana Dürüm', 19000, [['Acılı', 1], ['Soğansız', 0, true], ['Bol yeşillik', 1]]],
  ['Tavuk Şiş Porsiyon', 24500, [['Pilav yerine bulgur', 1], ['Közlenmiş biber', 2]]],
  ['Kıymalı Pide', 21000, [['Yumurtalı', 1], ['Maydanozsuz', 0, true]]],
  ['Mercimek Çorbası', 8500, [['Ekstra limon', 1]]],
  ['Ayran', 3500, []],
  ['Künefe', 16000, [['Fıstıklı', 1]]],
  ['Karışık Izgara', 42000, [['Soğan salatası', 1], ['Acısız', 0, true]]],
  ['Mantı', 23000, [['Sarımsaksız yoğurt', 0, true], ['Ekstra sos', 1]]],
];
const NOTES = [null, null, 'Çatal bıçak istemiyorum.', 'İyi pişmiş olsun.', null];

/** One to three lines of a believable order, with options and removed ingredients. */
function orderItems(random) {
  const count = 1 + Math.floor(random() * 3);
  const items = [];
  for (let i = 0; i < count; i += 1) {
    const [productName, price, options] = MENU[Math.floor(random() * MENU.length)];
    const quantity = 1 + Math.floor(random() * 2);
    const chosen = options.filter(() => random() < 0.5).map(([name, q, removed]) => ({ name, quantity: removed ? 1 : q, removed: Boolean(removed) }));
    items.push({ productName, quantity, unitPriceKurus: price, lineTotalKurus: price * quantity, note: NOTES[Math.floor(random() * NOTES.length)], options: chosen });
  }
  return items;
}

/** Orders the lists must tell apart: a self-delivered and a marketplace-delivered order,
 *  a package split in two, and the finished orders of yesterday. */
function seedSpecialOrders(state, now) {
  const kdk = 'cnt_kadikoy';
  const self = newOrder(state, kdk, now - 35 * 60000, {
    source: 'MARKETPLACE', marketplaceProvider: 'Yemekçi', marketplaceDecision: 'ACCEPTED', marketplaceFulfillment: 'RESTAURANT_SELF',
  });
  self.status = 'ASSIGNED';
  self.selfDeliveryStartedAt = iso(now - 12 * 60000);
  self.updatedAt = self.selfDeliveryStartedAt;
  self.version = 3;
  const platform = newOrder(state, kdk, now - 28 * 60000, {
    source: 'MARKETPLACE', marketplaceProvider: 'Yemekçi', marketplaceDecision: 'ACCEPTED', marketplaceFulfillment: 'PLATFORM', marketplaceDeliveryType: 'GO',
  });
  advanceTo(state, platform, 'DELIVERED', now - 8 * 60000);
  platform.activeCourierId = null;
  const first = newOrder(state, kdk, now - 6 * 60000, { splitGroupId: 'spl_kdk_1', description: 'Büyük sipariş, iki pakete bölündü (1/2).' });
  newOrder(state, kdk, now - 6 * 60000, {
    splitGroupId: 'spl_kdk_1', description: 'Büyük sipariş, iki pakete bölündü (2/2).', items: [],
    restaurantId: first.restaurantId, restaurantName: first.restaurantName, pickup: first.pickup, dropoff: first.dropoff, dropoffArea: first.dropoffArea,
  });
  newOrder(state, kdk, now - 4 * 60000, { items: [], description: '  ' });
  for (let i = 0; i < 5; i += 1) {
    const order = newOrder(state, kdk, now - (26 * 60 + i * 45) * 60000);
    advanceTo(state, order, i === 2 ? 'CANCELLED' : 'DELIVERED', now - (25 * 60 + i * 45) * 60000);
  }
}
