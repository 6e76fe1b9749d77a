// A centre's operation zones (built once per centre from its address).
import { cellsOfPolygon, cellRecord } from '../geo.js';
import { dataReply } from '../http.js';

export function register({ route }, { S, centerOf }) {
  route('GET', '/centers/{id}/operation-zones', ({ user, params }) => {
    const center = centerOf(user, params.id);
    return dataReply({ zones: zonesOf(center) });
  });

  function zonesOf(center) {
    const cache = S().zones;
    if (!cache[center.id]) {
      const [lat, lng] = [center.address.point.latitude, center.address.point.longitude];
      const box = (dLat, dLng, cLat = lat, cLng = lng) => [[cLat - dLat, cLng - dLng], [cLat - dLat, cLng + dLng], [cLat + dLat, cLng + dLng], [cLat + dLat, cLng - dLng]];
      const zone = (id, kind, name, polygon, extra = {}) => {
        const cells = cellsOfPolygon(polygon);
        return {
          id, kind, status: 'ACTIVE', name, version: 1, parentZoneId: null, createdAt: center.createdAt, updatedAt: center.updatedAt,
          h3Resolution: 10, cellCount: cells.length, cells: cells.map(cellRecord), baseCells: [], addedCells: [], removedCells: [],
          polygon: polygon.map(([latitude, longitude]) => ({ latitude, longitude })),
          courierIds: [], overflowEnabled: false, overflowMetric: 'ESTIMATED_DURATION', overflowLimit: null, automaticOfferEnabled: true, ...extra,
        };
      };
      const main = zone(`zon_${center.code.toLowerCase()}_main`, 'MAIN_SERVICE_AREA', `${center.name.replace(' Operasyon Merkezi', '')} Hizmet Bölgesi`, box(0.018, 0.03, lat - 0.01, lng + 0.025));
      const sub = zone(`zon_${center.code.toLowerCase()}_1`, 'SUBZONE', center.id === 'cnt_kadikoy' ? 'Moda ve Çarşı' : 'Beşiktaş Çarşı', box(0.004, 0.006),
        { parentZoneId: main.id, courierIds: S().couriers.filter((c) => c.centerId === center.id).slice(0, 4).map((c) => c.id), overflowEnabled: true, overflowLimit: 10 });
      cache[center.id] = [main, sub];
    }
    return cache[center.id];
  }
}
