import test from 'node:test';
import assert from 'node:assert/strict';
import { startService } from './helpers.js';
import { fold } from '../src/routes/places.js';

test('place search folds Turkish letters and puts the nearest first', async () => {
  assert.equal(fold('BAĞDAT Işık'), 'bagdat isik');
  const s = await startService({ testApi: true });
  try {
    const token = (await s.login()).tokens.accessToken;
    const near = await s.call('GET', '/v1/maps/autocomplete?query=BAGDAT&sessionToken=t&latitude=40.9585&longitude=29.09&radiusMeters=15000', { token });
    assert.equal(near.status, 200);
    assert.equal(near.json.data.status, 'OK');
    const first = near.json.data.suggestions[0];
    assert.ok(first.point, 'the nearest carries its point');
    assert.ok(first.point.latitude < 40.975, JSON.stringify(first));

    const outside = await s.call('GET', '/v1/maps/autocomplete?query=fener&sessionToken=t', { token });
    const google = outside.json.data.suggestions.find((x) => x.source === 'GOOGLE_PLACES');
    assert.ok(google && google.id && !google.point);
    const place = await s.call('POST', '/v1/maps/place', { token, body: { placeId: google.id, sessionToken: 't', label: google.label } });
    assert.equal(place.status, 200);
    assert.ok(place.json.data.candidate.point.latitude > 40);
    const unknown = await s.call('POST', '/v1/maps/place', { token, body: { placeId: 'gp_nope', sessionToken: 't', label: 'x' } });
    assert.equal(unknown.status, 404);
    assert.equal(unknown.json.message, 'Bu yer bulunamadı.');

    await s.call('POST', '/__test/places', { body: { unavailable: true } });
    const off = await s.call('GET', '/v1/maps/autocomplete?query=moda&sessionToken=t', { token });
    assert.equal(off.json.data.status, 'UNAVAILABLE');
  } finally {
    await s.stop();
  }
});

test('zones carry coverage with holes, several subzones and an archived one', async () => {
  const s = await startService();
  try {
    const token = (await s.login()).tokens.accessToken;
    const r = await s.call('GET', '/v1/centers/cnt_kadikoy/operation-zones', { token });
    const zones = r.json.data.zones;
    const main = zones.find((z) => z.kind === 'MAIN_SERVICE_AREA');
    assert.ok(main.coverage.length >= 1);
    assert.ok(main.coverage.some((ring) => ring.holes.length > 0), 'the main area has a hole');
    const subs = zones.filter((z) => z.kind === 'SUBZONE');
    assert.ok(subs.filter((z) => z.status === 'ACTIVE').length >= 3);
    assert.ok(subs.some((z) => z.status === 'ARCHIVED'));
    assert.equal(new Set(subs.map((z) => z.createdAt)).size, subs.length);
    for (const z of zones) assert.ok(z.coverage[0].boundary.length >= 6);
  } finally {
    await s.stop();
  }
});
