// A centre's operation zones (built once per centre from its address). Each carries its
// `coverage`: the outline of its cells' union, with holes, as the service computes it.
import * as h3 from 'h3-js';
import { cellsOfPolygon, cellRecord } from '../geo.js';
import { dataReply } from '../http.js';

// The centre's zone list, for the routes that change zones (zone_editing.js).
export const shared = {};

export function register({ route }, { S, centerOf }) {
  route('GET', '/centers/{id}/operation-zones', ({ user, params }) => {
    const center = centerOf(user, params.id);
    return dataReply({ zones: zonesOf(center) });
  });

  shared.zonesOf = (center) => zonesOf(center);
  function zonesOf(center) {
    const cache = S().zones;
    if (!cache[center.id]) {
      const [lat, lng] = [center.address.point.latitude, center.address.point.longitude];
      const box = (dLat, dLng, cLat = lat, cLng = lng) => [[cLat - dLat, cLng - dLng], [cLat - dLat, cLng + dLng], [cLat + dLat, cLng + dLng], [cLat + dLat, cLng - dLng]];
      const zone = (id, kind, name, polygon, extra = {}, without = null) => {
        const removed = without ? new Set(cellsOfPolygon(without)) : null;
        const cells = cellsOfPolygon(polygon).filter((c) => !removed || !removed.has(c));
        return {
          id, kind, status: 'ACTIVE', name, version: 1, parentZoneId: null, createdAt: center.createdAt, updatedAt: center.updatedAt,
          h3Resolution: 10, cellCount: cells.length, cells: cells.map(cellRecord), baseCells: cells, addedCells: [], removedCells: [],
          polygon: polygon.map(([latitude, longitude]) => ({ latitude, longitude })),
          courierIds: [], overflowEnabled: false, overflowMetric: 'ESTIMATED_DURATION', overflowLimit: null, automaticOfferEnabled: true,
          coverage: coverageOf(cells), ...extra,
        };
      };
      const code = center.code.toLowerCase();
      // The main area leaves out a block in its middle (a hole in its coverage).
      const main = zone(`zon_${code}_main`, 'MAIN_SERVICE_AREA', `${center.name.replace(' Operasyon Merkezi', '')} Hizmet Bölgesi`, box(0.018, 0.03, lat - 0.01, lng + 0.025),
        {}, box(0.0025, 0.004, lat - 0.016, lng + 0.04));
      const couriers = S().couriers.filter((c) => c.centerId === center.id).map((c) => c.id);
      const created = (days) => new Date(Date.parse(center.createdAt) + days * 86400000).toISOString();
      const sub = (n, name, dLat, dLng, size, days, extra = {}) => zone(`zon_${code}_${n}`, 'SUBZONE', name, box(size[0], size[1], lat + dLat, lng + dLng),
        { parentZoneId: main.id, createdAt: created(days), overflowEnabled: true, overflowLimit: 10, ...extra });
      const kadikoy = center.id === 'cnt_kadikoy';
      cache[center.id] = [
        main,
        sub(1, kadikoy ? 'Moda ve Çarşı' : 'Beşiktaş Çarşı', 0, 0, [0.004, 0.006], 3, { courierIds: couriers.slice(0, 4) }),
        sub(2, kadikoy ? 'Fenerbahçe Sahil' : 'Ortaköy Sahil', -0.02, 0.015, [0.005, 0.008], 9, { courierIds: [...couriers.slice(4, 6), 'cur_ayrilan_999'] }),
        sub(3, kadikoy ? 'Göztepe' : 'Yıldız', -0.01, 0.04, [0.004, 0.007], 14, { overflowMetric: 'ROAD_DISTANCE', overflowLimit: 2000 }),
        sub(4, kadikoy ? 'Eski Acıbadem' : 'Eski Balmumcu', 0.004, 0.05, [0.003, 0.005], 1, { status: 'ARCHIVED' }),
      ];
    }
    return cache[center.id];
  }
}

/** The outline of a set of cells: one ring per polygon of their union, holes included. */
export function coverageOf(cells) {
  if (!cells.length) return [];
  const point = ([latitude, longitude]) => ({ latitude, longitude });
  return h3.cellsToMultiPolygon(cells, false).map(([outer, ...holes]) => ({
    boundary: outer.map(point),
    holes: holes.map((hole) => hole.map(point)),
  }));
}
