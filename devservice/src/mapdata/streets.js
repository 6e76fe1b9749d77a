// A believable street network for the demo area, generated on land only: the streets
// the stand-in's couriers ride (geo.js), the main avenues placed along their real
// courses, and a grid of named side streets around every neighbourhood centre, cut
// wherever it would run into the water. Deterministic.
import { STREETS as COURIER_STREETS } from '../geo.js';
import { isLand } from './land.js';

export const NEIGHBOURHOODS = [
  { name: 'Kadıköy', kind: 'district', at: [29.027, 40.991] },
  { name: 'Moda', kind: 'neighbourhood', at: [29.026, 40.982] },
  { name: 'Fenerbahçe', kind: 'neighbourhood', at: [29.038, 40.972] },
  { name: 'Göztepe', kind: 'neighbourhood', at: [29.062, 40.977] },
  { name: 'Acıbadem', kind: 'neighbourhood', at: [29.045, 41.003] },
  { name: 'Koşuyolu', kind: 'neighbourhood', at: [29.036, 41.012] },
  { name: 'Üsküdar', kind: 'district', at: [29.016, 41.024] },
  { name: 'Kuzguncuk', kind: 'neighbourhood', at: [29.032, 41.036] },
  { name: 'Beşiktaş', kind: 'district', at: [29.006, 41.044] },
  { name: 'Ortaköy', kind: 'neighbourhood', at: [29.024, 41.049] },
  { name: 'Nişantaşı', kind: 'neighbourhood', at: [28.993, 41.050] },
  { name: 'Beyoğlu', kind: 'district', at: [28.977, 41.034] },
  { name: 'Karaköy', kind: 'neighbourhood', at: [28.976, 41.024] },
  { name: 'Fatih', kind: 'district', at: [28.950, 41.017] },
  { name: 'Eminönü', kind: 'neighbourhood', at: [28.971, 41.015] },
  { name: 'Sultanahmet', kind: 'neighbourhood', at: [28.977, 41.006] },
  { name: 'Aksaray', kind: 'neighbourhood', at: [28.952, 41.008] },
  { name: 'Balat', kind: 'neighbourhood', at: [28.946, 41.030] },
];

const AVENUES = [
  ['Bağdat Caddesi', 'primary', [[29.040, 40.984], [29.055, 40.977], [29.070, 40.970], [29.085, 40.962], [29.100, 40.955]]],
  ['İstiklal Caddesi', 'secondary', [[28.9858, 41.0369], [28.9807, 41.0338], [28.9770, 41.0300], [28.9745, 41.0285]]],
  ['Barbaros Bulvarı', 'primary', [[29.006, 41.042], [29.010, 41.050], [29.014, 41.060], [29.016, 41.070]]],
  ['Çırağan Caddesi', 'primary', [[29.007, 41.041], [29.020, 41.044], [29.030, 41.048], [29.040, 41.055]]],
  ['Dolmabahçe Caddesi', 'primary', [[28.990, 41.036], [29.000, 41.039], [29.007, 41.042]]],
  ['Halaskargazi Caddesi', 'primary', [[28.987, 41.040], [28.986, 41.050], [28.985, 41.062]]],
  ['Büyükdere Caddesi', 'primary', [[28.985, 41.062], [28.995, 41.075], [29.005, 41.085], [29.012, 41.100]]],
  ['Kennedy Caddesi', 'primary', [[28.985, 41.012], [28.970, 41.004], [28.950, 41.001], [28.930, 40.999], [28.910, 40.995]]],
  ['Ordu Caddesi', 'primary', [[28.945, 41.009], [28.958, 41.010], [28.970, 41.0105]]],
  ['Fevzipaşa Caddesi', 'secondary', [[28.930, 41.027], [28.943, 41.021], [28.955, 41.016]]],
  ['Atatürk Bulvarı', 'primary', [[28.956, 41.030], [28.957, 41.020], [28.955, 41.008], [28.952, 40.998]]],
  ['Vatan Caddesi', 'primary', [[28.915, 41.022], [28.930, 41.019], [28.945, 41.016], [28.955, 41.015]]],
  ['Millet Caddesi', 'secondary', [[28.915, 41.010], [28.930, 41.011], [28.945, 41.011]]],
  ['Söğütlüçeşme Caddesi', 'secondary', [[29.029, 40.990], [29.037, 40.993], [29.046, 40.996]]],
  ['Moda Caddesi', 'secondary', [[29.027, 40.988], [29.026, 40.982], [29.025, 40.977]]],
  ['Hakimiyeti Milliye Caddesi', 'secondary', [[29.013, 41.026], [29.022, 41.024], [29.030, 41.022]]],
  ['Nuh Kuyusu Caddesi', 'secondary', [[29.030, 41.022], [29.035, 41.010], [29.040, 41.000]]],
  ['Fahrettin Kerim Gökay Caddesi', 'secondary', [[29.046, 40.996], [29.060, 40.990], [29.075, 40.985], [29.090, 40.980]]],
  ['Kuzguncuk Caddesi', 'secondary', [[29.025, 41.031], [29.032, 41.036], [29.038, 41.040]]],
  ['Teşvikiye Caddesi', 'secondary', [[28.990, 41.046], [28.995, 41.049], [29.000, 41.052]]],
];

const SIDE_STREETS = [
  'Şair Nedim', 'Gül', 'Lale', 'Çınar', 'Mimar Sinan', 'Nail Bey', 'Güneşli Bahçe', 'Muvakkithane', 'Serasker',
  'Kadife', 'Bahariye', 'Yeldeğirmeni', 'Karakolhane', 'Rıhtım', 'Akıncı Bayırı', 'Sağlık', 'Ihlamurdere',
  'Serencebey', 'Süleyman Seba', 'Şehit Asım', 'Dr. Esat Işık', 'Ağabey', 'Kırtasiyeci', 'Mühürdar', 'Dumlupınar',
  'Kalamış Fener', 'Cem Sultan', 'Tellalzade', 'Ayrılık Çeşmesi', 'Uzunçayır', 'Hoca Paşa', 'Piyerloti',
  'Kumkapı', 'Kadırga Limanı', 'Molla Gürani', 'Fethiye', 'Vodina', 'Mürselpaşa', 'Kamondo', 'Yüksekkaldırım',
];
const KINDS = ['Sokak', 'Sokak', 'Sokak', 'Caddesi', 'Çıkmazı', 'Yokuşu'];

export const LANDMARKS = [
  { name: 'Kadıköy İskelesi', icon: 'ferry', at: [29.0225, 40.9935] },
  { name: 'Haydarpaşa Garı', icon: 'rail', at: [29.0195, 40.9975] },
  { name: 'Üsküdar İskelesi', icon: 'ferry', at: [29.0105, 41.0265] },
  { name: 'Beşiktaş İskelesi', icon: 'ferry', at: [29.0060, 41.0405] },
  { name: 'Dolmabahçe Sarayı', icon: 'landmark', at: [29.0005, 41.0390] },
  { name: 'Galata Kulesi', icon: 'landmark', at: [28.9741, 41.0256] },
  { name: 'Sultanahmet Camii', icon: 'mosque', at: [28.9768, 41.0054] },
  { name: 'Ayasofya', icon: 'mosque', at: [28.9801, 41.0086] },
  { name: 'Kapalıçarşı', icon: 'market', at: [28.9680, 41.0107] },
  { name: 'Mısır Çarşısı', icon: 'market', at: [28.9706, 41.0165] },
  { name: 'Fenerbahçe Parkı', icon: 'park', at: [29.0380, 40.9680] },
  { name: 'Yıldız Parkı', icon: 'park', at: [29.0130, 41.0490] },
  { name: 'Moda Sahili', icon: 'park', at: [29.0240, 40.9800] },
  { name: 'Velmora Kadıköy Operasyon Merkezi', icon: 'depot', at: [29.0300, 40.9890] },
  { name: 'Velmora Beşiktaş Operasyon Merkezi', icon: 'depot', at: [29.0090, 41.0440] },
];

function rng(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

/** The runs of a line that lie on land, sampled about every 25 m. */
export function clipToLand(land, line) {
  const step = 0.0003;
  const runs = [];
  let run = [];
  for (let i = 0; i + 1 < line.length; i += 1) {
    const [a, b] = [line[i], line[i + 1]];
    const n = Math.max(1, Math.ceil(Math.hypot(b[0] - a[0], b[1] - a[1]) / step));
    for (let k = i === 0 ? 0 : 1; k <= n; k += 1) {
      const p = [a[0] + ((b[0] - a[0]) * k) / n, a[1] + ((b[1] - a[1]) * k) / n];
      if (isLand(land, p)) {
        run.push(p);
      } else {
        if (run.length >= 2) runs.push(run);
        run = [];
      }
    }
  }
  if (run.length >= 2) runs.push(run);
  return runs;
}

/** Roads (lines with name and class), places and landmarks (points), all on land. */
export function buildStreets(land, seed = 20260909) {
  const random = rng(seed);
  const roads = [];
  // The streets the stand-in's couriers ride are on the map as they ride them.
  const ridden = Object.values(COURIER_STREETS);
  for (const street of ridden) {
    const line = street.points.map(([lat, lng]) => [lng, lat]);
    const cls = AVENUES.find(([name]) => name === street.name)?.[1] ?? 'secondary';
    for (const part of clipToLand(land, line)) roads.push({ name: street.name, class: cls, line: part });
  }
  for (const [name, cls, line] of AVENUES) {
    if (ridden.some((street) => street.name === name)) continue;
    for (const part of clipToLand(land, line)) roads.push({ name, class: cls, line: part });
  }
  let serial = 0;
  for (const hood of NEIGHBOURHOODS) {
    if (!isLand(land, hood.at)) continue;
    const angle = random() * Math.PI / 2;
    const [cx, cy] = hood.at;
    const spacing = 0.0016;
    const half = 6;
    const length = spacing * half;
    const cos = Math.cos(angle);
    const sin = Math.sin(angle);
    // Degrees of longitude are shorter here; scale x so the grid is square on the ground.
    const sx = 1 / Math.cos((cy * Math.PI) / 180);
    const at = (u, v) => [cx + (u * cos - v * sin) * sx, cy + (u * sin + v * cos)];
    for (const dir of [0, 1]) {
      for (let i = -half; i <= half; i += 1) {
        if (random() < 0.2) continue; // not every block has a through street
        const bend = (random() - 0.5) * spacing * 0.6;
        const off = i * spacing;
        const pts = [];
        for (let k = -4; k <= 4; k += 1) {
          const t = (k / 4) * length;
          const wobble = Math.sin((k / 4) * Math.PI) * bend;
          pts.push(dir === 0 ? at(t, off + wobble) : at(off + wobble, t));
        }
        const name = `${SIDE_STREETS[serial % SIDE_STREETS.length]} ${KINDS[Math.floor(random() * KINDS.length)]}`;
        serial += 1;
        const cls = i % 3 === 0 ? 'tertiary' : 'residential';
        for (const part of clipToLand(land, pts)) roads.push({ name, class: cls, line: part });
      }
    }
  }
  const places = NEIGHBOURHOODS.filter((h) => isLand(land, h.at)).map((h) => ({ name: h.name, class: h.kind, at: h.at }));
  const pois = LANDMARKS.filter((p) => isLand(land, p.at)).map((p) => ({ name: p.name, icon: p.icon, at: p.at }));
  return { roads, places, pois };
}
