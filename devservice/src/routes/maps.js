// District and neighbourhood names of H3 cells.
import { areaOfCell, isCell } from '../geo.js';
import { badRequest, dataReply } from '../http.js';

export function register({ route }, {  }) {
  route('GET', '/maps/cell-areas', ({ query }) => {
    const cells = String(query.cells ?? '').split(',').map((c) => c.trim()).filter(Boolean);
    if (cells.length > 300) throw badRequest('Bir istekte en fazla 300 H3 hücresi sorulabilir.', 'TOO_MANY_CELLS');
    const areas = {};
    for (const cell of cells) {
      const area = isCell(cell) ? areaOfCell(cell) : null;
      if (area) areas[cell] = area;
    }
    return dataReply({ status: 'AVAILABLE', areas });
  });
}
