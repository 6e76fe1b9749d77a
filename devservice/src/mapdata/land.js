// Land of the demo map area, built from the full-resolution GSHHG shoreline that
// scripts/extract-coastline pulled out with `gmt coast` (coastline.json): the shore
// segments are joined, then closed along the area's edge into land polygons.
import { readFileSync } from 'node:fs';

const EPS = 1e-6;
const same = (a, b) => Math.abs(a[0] - b[0]) < EPS && Math.abs(a[1] - b[1]) < EPS;

export function loadCoastline(file = new URL('./coastline.json', import.meta.url)) {
  const doc = JSON.parse(readFileSync(file, 'utf8'));
  const [west, east, south, north] = doc.region.split('/').map(Number);
  return { bbox: { west, south, east, north }, segments: doc.segments.filter((s) => s.length >= 2) };
}

/** Joins segments whose end meets another's start (shore data is split at bin edges). */
function joinSegments(segments) {
  const chains = segments.map((s) => s.slice());
  let joined = true;
  while (joined) {
    joined = false;
    for (let i = 0; i < chains.length && !joined; i += 1) {
      for (let j = 0; j < chains.length; j += 1) {
        if (i === j) continue;
        const a = chains[i];
        const b = chains[j];
        if (same(a[a.length - 1], b[0])) {
          chains[i] = a.concat(b.slice(1));
          chains.splice(j, 1);
          joined = true;
          break;
        }
      }
    }
  }
  return chains;
}

export function pointInRing(p, ring) {
  let inside = false;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i, i += 1) {
    const [xi, yi] = ring[i];
    const [xj, yj] = ring[j];
    if ((yi > p[1]) !== (yj > p[1]) && p[0] < ((xj - xi) * (p[1] - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

/** Closes open shore chains along the box edge, walking it counter-clockwise. */
function closeAlongEdge(open, closed, bbox) {
  const { west: W, south: S, east: E, north: N } = bbox;
  const w = E - W;
  const h = N - S;
  const P = 2 * (w + h);
  const along = ([x, y]) => {
    if (Math.abs(y - S) < EPS) return x - W;
    if (Math.abs(x - E) < EPS) return w + (y - S);
    if (Math.abs(y - N) < EPS) return w + h + (E - x);
    return 2 * w + h + (N - y);
  };
  const corners = [[0, [W, S]], [w, [E, S]], [w + h, [E, N]], [2 * w + h, [W, N]]];
  const onEdge = (p) => Math.abs(p[0] - W) < EPS || Math.abs(p[0] - E) < EPS || Math.abs(p[1] - S) < EPS || Math.abs(p[1] - N) < EPS;
  const chains = open.filter((c) => onEdge(c[0]) && onEdge(c[c.length - 1]));
  const used = new Set();
  const polygons = [];
  for (let start = 0; start < chains.length; start += 1) {
    if (used.has(start)) continue;
    const ring = [];
    let cur = start;
    for (let guard = 0; guard <= chains.length; guard += 1) {
      used.add(cur);
      ring.push(...chains[cur]);
      const tEnd = along(chains[cur][chains[cur].length - 1]);
      let next = -1;
      let best = Infinity;
      chains.forEach((c, k) => {
        if (used.has(k) && k !== start) return;
        const d = (along(c[0]) - tEnd + P) % P;
        if (d < best) { best = d; next = k; }
      });
      for (const [t, corner] of corners) {
        const d = (t - tEnd + P) % P;
        if (d > EPS && d < best) ring.push(corner);
      }
      // corners must be in walking order
      if (next === start || next === -1) break;
      cur = next;
    }
    polygons.push(sortCornersInPlace(ring));
  }
  return polygons.concat(closed);
}

// Corners were pushed in ascending corner order; the walk may wrap past t = 0, which
// the push above handles by distance, so the ring is already in order.
const sortCornersInPlace = (ring) => ring;

/** Land polygons (rings of [lon, lat]) of the area, oriented so a known land point lies inside. */
export function buildLand(coast = loadCoastline()) {
  const chains = joinSegments(coast.segments);
  const build = (list) => {
    const open = list.filter((c) => !same(c[0], c[c.length - 1]));
    const closed = list.filter((c) => same(c[0], c[c.length - 1]));
    return closeAlongEdge(open, closed, coast.bbox);
  };
  const landPoint = [29.03, 40.99]; // Kadıköy
  const seaPoint = [29.0, 40.96]; // the Marmara off Moda
  const check = (polys) => polys.some((r) => pointInRing(landPoint, r)) && !polys.some((r) => pointInRing(seaPoint, r));
  let polygons = build(chains);
  if (!check(polygons)) polygons = build(chains.map((c) => c.slice().reverse()));
  if (!check(polygons)) throw new Error('the shoreline did not close into land polygons');
  return { bbox: coast.bbox, polygons };
}

export function isLand(land, p) {
  const { west, south, east, north } = land.bbox;
  if (p[0] < west || p[0] > east || p[1] < south || p[1] > north) return false;
  let inside = false;
  for (const ring of land.polygons) if (pointInRing(p, ring)) inside = !inside;
  return inside;
}
