// Every module of routes of the "/v1" API, in registration order. Each exports
// `register(router, ctx)`: `router.route(method, pattern, handler, { auth })` adds a route,
// `ctx` holds the service and the shared access helpers (see service.js). Adding a
// subsystem's routes is one import and one entry below.
import * as auth from './auth.js';
import * as account from './account.js';
import * as registration from './registration.js';
import * as balances from './balances.js';
import * as centers from './centers.js';
import * as restaurants from './restaurants.js';
import * as couriers from './couriers.js';
import * as orders from './orders.js';
import * as dispatch from './dispatch.js';
import * as messages from './messages.js';
import * as interventions from './interventions.js';
import * as contracts from './contracts.js';
import * as maps from './maps.js';
import * as zones from './zones.js';
import * as zoneEditing from './zone_editing.js';
import * as places from './places.js';
import * as addresses from './addresses.js';
import * as realtime from './realtime.js';
import * as statements from './statements.js';
import * as shifts from './shifts.js';
import * as dispatchControls from './dispatch_controls.js';
import * as liveMap from './live_map.js';
import * as operationsSetup from './operations_setup.js';
import * as communications from './communications.js';
import * as accountStatements from './account_statements.js';
import * as restaurantProfile from './restaurant_profile.js';
import * as prepTimes from './prep_times.js';
import * as testScenario from './test_scenario.js';
import * as bulkSettings from './bulk_settings.js';
import * as directoryReports from './directory_reports.js';
import * as staffSessions from './staff_sessions.js';
import * as courierDetail from './courier_detail.js';
import * as restaurantBalances from './restaurant_balances.js';
import * as courierBulkSettings from './courier_bulk_settings.js';

export const ROUTE_MODULES = [
  auth,
  account,
  registration,
  operationsSetup,
  communications,
  balances,
  centers,
  restaurants,
  couriers,
  orders,
  dispatch,
  messages,
  interventions,
  contracts,
  maps,
  zones,
  zoneEditing,
  places,
  addresses,
  realtime,
  statements,
  shifts,
  dispatchControls,
  liveMap,
  accountStatements,
  restaurantProfile,
  prepTimes,
  testScenario,
  bulkSettings,
  directoryReports,
  staffSessions,
  courierDetail,
  restaurantBalances,
  courierBulkSettings,
];

export function registerRoutes(router, ctx) {
  for (const module of ROUTE_MODULES) module.register(router, ctx);
}

// Modules may add "/__test/" controls of their own (`registerTest(testRoutes, ctx)`).
export function registerTestRoutes(testRoutes, ctx) {
  for (const module of ROUTE_MODULES) module.registerTest?.(testRoutes, ctx);
}
