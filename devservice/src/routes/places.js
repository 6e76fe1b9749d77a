// Place search for the point picker: GET /maps/autocomplete over the demo's streets,
// neighbourhoods and restaurants, and POST /maps/place for suggestions that carry only an
// outside place id. The test API can switch the search to "UNAVAILABLE"
// (POST /__test/places {"unavailable": true}).
import { AREAS, STREETS, distanceMeters } from '../geo.js';
import { ApiError, badRequest, dataReply, isObject } from '../http.js';

const TR_FOLD = { ı: 'i', ş: 's', ğ: 'g', ü: 'u', ö: 'o', ç: 'c', İ: 'i', I: 'ı' };

/** Turkish-aware lower case with the Turkish letters folded to plain ones. */
export function fold(text) {
  const lower = String(text ?? '').replace(/İ/g, 'i').replace(/I/g, 'ı').toLocaleLowerCase('tr-TR');
  return lower.replace(/[ışğüöç]/g, (c) => TR_FOLD[c] ?? c).normalize('NFD').replace(/[\u0300-\u036f]/g, '');
}

/** Every place of the demo: some carry their point, others only an outside place id. */
function places(S) {
  const out = [];
  Object.entries(STREETS).forEach(([key, street], i) => {
    const [lat, lng] = street.points[Math.floor(street.points.length / 2)];
    const entry = { key: `street:${key}`, label: street.name, fullText: `${street.name}, İstanbul`, point: { latitude: lat, longitude: lng } };
    // Every other street comes from the outside place provider, without its point.
    out.push(i % 2 === 0 ? entry : { ...entry, outside: true });
  });
  AREAS.forEach((a, i) => {
    const entry = {
      key: `area:${a.district}:${a.neighborhood}`, label: a.neighborhood, fullText: `${a.neighborhood}, ${a.district}, ${a.province}`,
      point: { latitude: a.lat, longitude: a.lng },
    };
    out.push(i % 3 === 1 ? { ...entry, outside: true } : entry);
  });
  for (const r of S().restaurants) {
    const point = r.pickupAddress?.point;
    if (!point) continue;
    out.push({ key: `restaurant:${r.id}`, label: r.name, fullText: r.pickupAddress.fullText ?? r.name, point: { ...point } });
  }
  return out;
}

const placeId = (key) => `gp_${Buffer.from(key, 'utf8').toString('base64url')}`;

function suggestionOf(place) {
  if (place.outside) return { label: place.label, fullText: place.fullText, source: 'GOOGLE_PLACES', id: placeId(place.key) };
  return { label: place.label, fullText: place.fullText, point: place.point };
}

export function register({ route }, { S }) {
  route('GET', '/maps/autocomplete', ({ query }) => {
    const text = String(query.query ?? '').trim();
    if (text.length < 3) throw badRequest('Arama en az 3 karakter olmalı.', 'QUERY_TOO_SHORT');
    if (S().placesUnavailable) return dataReply({ status: 'UNAVAILABLE', suggestions: [] });
    const folded = fold(text);
    const lat = Number(query.latitude);
    const lng = Number(query.longitude);
    const biased = query.latitude !== undefined && query.longitude !== undefined && Number.isFinite(lat) && Number.isFinite(lng);
    const matches = places(S).filter((p) => fold(p.label).includes(folded) || fold(p.fullText).includes(folded));
    if (biased) {
      const d = (p) => distanceMeters(lat, lng, p.point.latitude, p.point.longitude);
      matches.sort((a, b) => d(a) - d(b));
    }
    return dataReply({ status: 'OK', suggestions: matches.slice(0, 8).map(suggestionOf) });
  });

  route('POST', '/maps/place', ({ body }) => {
    if (!isObject(body)) throw badRequest('İstek gövdesi geçersiz.');
    const id = String(body.placeId ?? '');
    const place = places(S).find((p) => p.outside && placeId(p.key) === id);
    if (!place) throw new ApiError(404, 'Bu yer bulunamadı.', 'PLACE_NOT_FOUND');
    return dataReply({ candidate: { label: place.label, fullText: place.fullText, point: place.point } });
  });
}
