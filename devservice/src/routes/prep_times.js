// Preparation times of a restaurant's products: categories with the centre's default,
// products with the value in force, the centre's own value and what was learned from
// measured orders. PATCH changes or clears product and category values of the centre,
// checked against the view's `updatedAt`.
import { badRequest, conflict, notFound, dataReply, isoNow, isObject } from '../http.js';

const MENUS = [
  ['Dürümler', ['Adana Dürüm', 'Urfa Dürüm', 'Tavuk Dürüm', 'Ciğer Dürüm']],
  ['Porsiyonlar', ['İskender', 'Beyti Sarma', 'Karışık Izgara']],
  ['Tatlılar', ['Künefe', 'Sütlaç']],
  ['İçecekler', ['Ayran', 'Şalgam']],
];

// A stamp never equal to the one it replaces.
function touch(view) {
  let stamp = isoNow();
  if (stamp === view.updatedAt) stamp = isoNow(Date.parse(stamp) + 1);
  view.updatedAt = stamp;
}

function seedView(restaurant, index) {
  const now = Date.now();
  const categories = MENUS.map(([category, names], ci) => ({
    category,
    centerValue: ci === 0 ? { baseSeconds: 600, extraSeconds: 45, loadFactor: 0.2 } : null,
    products: names.map((name, pi) => {
      const productId = `${restaurant.id}_p${ci + 1}${pi + 1}`;
      const learned = ci < 2 ? { baseSeconds: 540 + 30 * pi + 15 * index, extraSeconds: 40 + 5 * pi, loadFactor: 0.15 + 0.05 * pi, sampleCount: 12 + 7 * pi } : null;
      const product = { productId, name, active: !(ci === 1 && pi === 2), learned, lastChangedAt: null };
      if (ci === 0 && pi === 0) product.centerValue = { baseSeconds: 750, extraSeconds: 30, loadFactor: 0.2 };
      if (ci === 1 && pi === 0) product.restaurantValue = { baseSeconds: 900, extraSeconds: 60 };
      if (product.centerValue || product.restaurantValue) product.lastChangedAt = new Date(now - (pi + 1) * 3600000).toISOString();
      return product;
    }),
  }));
  // one product sold in two categories
  categories[3].products.push({ ...categories[0].products[0] });
  categories[3].products[categories[3].products.length - 1].productId = categories[0].products[0].productId;
  return { restaurantId: restaurant.id, restaurantName: restaurant.name, updatedAt: isoNow(now - 86400000), categories };
}

// The value in force of a product: its centre value, its own restaurant value, then its
// category's centre default.
function present(view) {
  const out = { restaurantId: view.restaurantId, restaurantName: view.restaurantName, updatedAt: view.updatedAt, categories: [] };
  for (const c of view.categories) {
    const products = c.products.map((p) => {
      let entered = null;
      if (p.centerValue) entered = { baseSeconds: p.centerValue.baseSeconds, extraSeconds: p.centerValue.extraSeconds, source: 'PRODUCT', editor: 'CENTER' };
      else if (p.restaurantValue) entered = { ...p.restaurantValue, source: 'PRODUCT', editor: 'RESTAURANT' };
      else if (c.centerValue) entered = { baseSeconds: c.centerValue.baseSeconds, extraSeconds: c.centerValue.extraSeconds, source: 'CATEGORY', editor: 'CENTER' };
      const row = { productId: p.productId, name: p.name, active: p.active, entered };
      if (p.centerValue) row.centerValue = { ...p.centerValue };
      if (p.learned) row.learned = { ...p.learned };
      if (p.lastChangedAt) row.lastChangedAt = p.lastChangedAt;
      return row;
    });
    const cat = { category: c.category, products };
    if (c.centerValue) cat.centerValue = { ...c.centerValue };
    out.categories.push(cat);
  }
  return out;
}

function checkedValue(source, into) {
  const out = { ...(into ?? {}) };
  if ('baseSeconds' in source) {
    if (!Number.isInteger(source.baseSeconds) || source.baseSeconds < 0 || source.baseSeconds > 14400) throw badRequest('Hazırlık süresi 0–240 dk arasında olmalı.');
    out.baseSeconds = source.baseSeconds;
  }
  if ('extraSeconds' in source) {
    if (!Number.isInteger(source.extraSeconds) || source.extraSeconds < 0 || source.extraSeconds > 3600) throw badRequest('Ek adet süresi 0–60 dk arasında olmalı.');
    out.extraSeconds = source.extraSeconds;
  }
  if ('loadFactor' in source) {
    const lf = source.loadFactor;
    if (lf === null) delete out.loadFactor;
    else if (typeof lf !== 'number' || !Number.isFinite(lf) || lf < 0 || lf > 0.5) throw badRequest('Yoğunluk katsayısı 0 ile 0,5 arasında olmalı.');
    else out.loadFactor = Math.round(lf * 1000) / 1000;
  }
  if (!('baseSeconds' in out)) throw badRequest('Hazırlık süresi gerekli.');
  out.extraSeconds ??= 0;
  return out;
}

export function register({ route }, { S, centerScope }) {
  const viewOf = (user, id) => {
    const restaurants = S().restaurants;
    const index = restaurants.findIndex((r) => r.id === id);
    if (index < 0) throw notFound('Restoran bulunamadı.', 'RESTAURANT_NOT_FOUND');
    const restaurant = restaurants[index];
    centerScope(user, restaurant.centerId);
    S().prepTimes ??= {};
    S().prepTimes[id] ??= seedView(restaurant, index % 5);
    return S().prepTimes[id];
  };

  route('GET', '/restaurants/{id}/prep-times', ({ user, params }) => dataReply(present(viewOf(user, params.id))));

  route('PATCH', '/restaurants/{id}/prep-times', ({ user, params, body }) => {
    if (!isObject(body)) throw badRequest('İstek gövdesi geçersiz.');
    const view = viewOf(user, params.id);
    if (body.expectedUpdatedAt !== view.updatedAt) {
      throw conflict('Hazırlık süreleri bu arada değişti.', 'RESTAURANT_PREP_TIMES_VERSION_CONFLICT');
    }
    const products = Array.isArray(body.products) ? body.products : [];
    const categories = Array.isArray(body.categories) ? body.categories : [];
    if (!products.length && !categories.length) throw badRequest('Değişiklik yok.');
    // validate everything first, then apply, so a refused change leaves nothing half done
    const plans = [];
    for (const p of products) {
      if (!isObject(p)) throw badRequest('Ürün değeri geçersiz.');
      const matches = view.categories.flatMap((c) => c.products).filter((x) => String(x.productId) === String(p.productId));
      if (!matches.length) throw badRequest('Ürün bulunamadı.', 'PRODUCT_NOT_FOUND');
      const value = p.clear === true ? null : checkedValue(p, matches[0].centerValue);
      plans.push(() => matches.forEach((m) => { if (value) m.centerValue = { ...value }; else delete m.centerValue; m.lastChangedAt = isoNow(); }));
    }
    for (const c of categories) {
      if (!isObject(c)) throw badRequest('Kategori değeri geçersiz.');
      const target = view.categories.find((x) => x.category === c.category);
      if (!target || !String(c.category ?? '').trim()) throw badRequest('Kategori bulunamadı.', 'CATEGORY_NOT_FOUND');
      const value = c.clear === true ? null : checkedValue(c, target.centerValue);
      plans.push(() => { target.centerValue = value; });
    }
    plans.forEach((apply) => apply());
    touch(view);
    return dataReply(present(view));
  });
}
