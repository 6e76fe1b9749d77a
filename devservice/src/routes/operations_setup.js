// A centre's operations set-up: the set-up record (main service area, automatic dispatch
// settings, courier pool), its completion and changes with their concurrency stamps, and
// the main area it keeps as the centre's main zone.
import { cellsOfPolygon, cellRecord } from '../geo.js';
import { conflict, dataReply, forbidden, isoNow } from '../http.js';
import { checked } from './contracts.js';
import { nextVersion } from './dispatch_controls.js';
import { coverageOf } from './zones.js';
import { computeCells } from './zone_editing.js';

export const H3_DEFAULTS = {
  enabled: false, corridorSeconds: 180, pickupReachSeconds: 300, dropoffReachSeconds: 300, boundaryReachSeconds: 300,
  groupMaxExtraSeconds: 240, readyToleranceSeconds: 180, reassignGainSeconds: 180, maxReassignments: 2,
  courierCapacityPackages: 3, capacityOverflowPackages: 2, poolReachSeconds: 900, disabledZoneIds: [], activeWindows: [],
};

const stampConflict = () => conflict('Kurulum başka bir yerde değişti. Güncel kurulumu yükleyip yeniden deneyin.', 'CENTER_VERSION_CONFLICT');

export function register({ route }, { S, centerOf, isOwner }) {
  const mainOf = (c) => (S().zones[c.id] ?? []).find((z) => z.kind === 'MAIN_SERVICE_AREA' && z.status === 'ACTIVE') ?? c.setupMainArea ?? null;

  const setupOf = (c) => ({
    centerId: c.id,
    status: c.operationsSetupStatus,
    mainServiceArea: mainOf(c),
    h3DispatchSettings: c.h3DispatchSettings ?? { ...H3_DEFAULTS },
    automaticOfferSettings: c.automaticOfferSettings ?? {},
    manualDispatchActionSettings: c.manualDispatchActionSettings ?? {},
    courierPoolAutoPublishEnabled: c.courierPoolAutoPublishEnabled ?? true,
    courierPoolAutoPublishDelayMinutes: c.courierPoolAutoPublishDelayMinutes ?? 10,
    zoneMatchMode: c.zoneMatchMode ?? 'PICKUP_AND_DROPOFF',
    launchMode: c.launchMode ?? 'OFF',
    updatedAt: c.updatedAt,
  });

  const writable = (user, id) => {
    const c = centerOf(user, id);
    if (!isOwner(user)) throw forbidden('Kurulumu yalnız merkezin ana yetkilisi değiştirebilir.');
    return c;
  };

  route('GET', '/centers/{id}/operations-setup', ({ user, params }) => dataReply(setupOf(centerOf(user, params.id))));

  function save(user, id, body, completing) {
    const c = writable(user, id);
    const b = checked('CompleteCenterOperationsSetupInputSchema', body);
    if ((b.expectedUpdatedAt ?? null) !== (c.updatedAt ?? null)) throw stampConflict();
    const main = mainOf(c);
    if (b.expectedMainServiceAreaVersion !== undefined && main && b.expectedMainServiceAreaVersion !== main.version) throw stampConflict();
    if (!completing && c.operationsSetupStatus !== 'COMPLETED') throw conflict('Önce kurulumu tamamlayın.', 'SETUP_NOT_COMPLETED');
    const area = b.mainServiceArea;
    // The cells as the zone editor's preview counts them: the base cells (the polygon's
    // only when there are none), plus the added, less the removed.
    let cells = new Set(computeCells(area).cells);
    if (cells.size === 0) {
      // An area named by districts only: the stand-in covers the blocks around the centre.
      const { latitude: lat, longitude: lng } = c.address.point;
      cells = new Set(cellsOfPolygon([[lat - 0.012, lng - 0.02], [lat - 0.012, lng + 0.02], [lat + 0.012, lng + 0.02], [lat + 0.012, lng - 0.02]]));
    }
    const now = isoNow();
    const list = [...cells];
    const zone = {
      ...(main ?? {}), ...area,
      id: main?.id ?? `zon_${c.code.toLowerCase()}_main`, kind: 'MAIN_SERVICE_AREA', status: 'ACTIVE', parentZoneId: null,
      version: (main?.version ?? 0) + 1, h3Resolution: 10, cellCount: list.length, cells: list.map(cellRecord),
      coverage: coverageOf(list), createdAt: main?.createdAt ?? now, updatedAt: now,
    };
    if (S().zones[c.id]) {
      S().zones[c.id] = [zone, ...S().zones[c.id].filter((z) => z.id !== zone.id)];
    }
    c.setupMainArea = zone;
    c.operationsSetupStatus = 'COMPLETED';
    c.automaticOfferSettings = { ...(c.automaticOfferSettings ?? {}), ...b.automaticOfferSettings };
    c.maxActivePackagesPerCourier = b.automaticOfferSettings.maxPackagesPerCourier ?? c.maxActivePackagesPerCourier;
    c.h3DispatchSettings = { ...(c.h3DispatchSettings ?? H3_DEFAULTS), courierCapacityPackages: c.maxActivePackagesPerCourier };
    c.zoneMatchMode = b.zoneMatchMode;
    c.courierPoolAutoPublishEnabled = b.courierPoolAutoPublishEnabled;
    c.courierPoolAutoPublishDelayMinutes = b.courierPoolAutoPublishDelayMinutes;
    c.launchMode = b.launchMode;
    c.manualDispatchActionSettings = { ...(c.manualDispatchActionSettings ?? {}), courierPoolEnabled: b.dispatchActions.courierPoolEnabled };
    c.updatedAt = nextVersion(c.updatedAt);
    return dataReply(setupOf(c));
  }

  route('POST', '/centers/{id}/operations-setup/complete', ({ user, params, body }) => save(user, params.id, body, true));
  route('PATCH', '/centers/{id}/operations-setup', ({ user, params, body }) => save(user, params.id, body, false));
  // The automatic-dispatch settings themselves are changed through the dispatch controls' route.
}
