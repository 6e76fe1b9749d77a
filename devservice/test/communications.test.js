import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { startService } from './helpers.js';

let s;
before(async () => { s = await startService(); });
after(async () => { await s.stop(); });
beforeEach(async () => { await s.call('POST', '/__test/reset'); });

const setupBody = (view, extra = {}) => ({
  mainServiceArea: { polygon: [{ latitude: 41.02, longitude: 29.01 }, { latitude: 41.02, longitude: 29.02 }, { latitude: 41.03, longitude: 29.02 }], name: 'Üsküdar Merkez', kind: 'MAIN_SERVICE_AREA', courierIds: [], overflowEnabled: false, overflowMetric: 'ESTIMATED_DURATION', overflowLimit: 8, automaticOfferEnabled: true },
  automaticOfferSettings: { enabled: false, automaticAction: 'FORCE_ASSIGN', maxPackagesPerCourier: 4 },
  zoneMatchMode: 'PICKUP_AND_DROPOFF', courierPoolAutoPublishEnabled: true, courierPoolAutoPublishDelayMinutes: 10, launchMode: 'OFF',
  dispatchActions: { offerEnabled: false, forceAssignmentEnabled: true, courierPoolEnabled: true },
  ...(view.mainServiceArea?.version !== undefined ? { expectedMainServiceAreaVersion: view.mainServiceArea.version } : {}),
  expectedUpdatedAt: view.updatedAt, ...extra,
});

test('a required centre completes its set-up; stale stamps are refused', async () => {
  const t = (await s.login('uskudar@velmora.test', 'Uskudar.2026')).tokens.accessToken;
  const view = (await s.call('GET', '/v1/centers/cnt_uskudar/operations-setup', { token: t })).json.data;
  assert.equal(view.status, 'REQUIRED');
  assert.equal(view.mainServiceArea, null);
  const done = await s.call('POST', '/v1/centers/cnt_uskudar/operations-setup/complete', { token: t, body: setupBody(view) });
  assert.equal(done.status, 200);
  assert.equal(done.json.data.status, 'COMPLETED');
  assert.equal(done.json.data.mainServiceArea.version, 1);
  assert.ok(done.json.data.mainServiceArea.cellCount > 0);
  const stale = await s.call('PATCH', '/v1/centers/cnt_uskudar/operations-setup', { token: t, body: setupBody(view) });
  assert.equal(stale.status, 409);
  assert.equal(stale.json.code, 'CENTER_VERSION_CONFLICT');
  const again = await s.call('PATCH', '/v1/centers/cnt_uskudar/operations-setup', { token: t, body: setupBody(done.json.data) });
  assert.equal(again.json.data.mainServiceArea.version, 2);
  const zones = (await s.call('GET', '/v1/centers/cnt_uskudar/operation-zones', { token: t })).json.data.zones;
  assert.equal(zones[0].kind, 'MAIN_SERVICE_AREA');

  const h3 = (body) => s.call('PATCH', '/v1/centers/cnt_uskudar/h3-dispatch-settings', { token: t, body });
  assert.equal((await h3({ corridorSeconds: 9999 })).status, 400);
  assert.equal((await h3({ enabled: true, expectedUpdatedAt: view.updatedAt })).status, 409);
  const ok = await h3({ enabled: true, corridorSeconds: 240, expectedUpdatedAt: again.json.data.updatedAt });
  assert.equal(ok.status, 200);
  assert.ok(ok.json.data.updatedAt);
});

test('the saved main area has the cells of the district picked in the editor, not of its outline', async () => {
  const t = (await s.login('uskudar@velmora.test', 'Uskudar.2026')).tokens.accessToken;
  const view = (await s.call('GET', '/v1/centers/cnt_uskudar/operations-setup', { token: t })).json.data;
  const picked = (await s.call('POST', '/v1/operation-zones/administrative-coverage', {
    token: t, body: { areas: [{ province: 'İstanbul', district: 'Üsküdar' }] },
  })).json.data.coverage;
  assert.ok(picked.cellCount > 0);
  const { polygon, baseCells, administrativeAreas, addedCells, removedCells } = picked;
  const area = { ...setupBody(view).mainServiceArea, polygon, baseCells, administrativeAreas, addedCells, removedCells };
  const done = await s.call('POST', '/v1/centers/cnt_uskudar/operations-setup/complete', { token: t, body: setupBody(view, { mainServiceArea: area }) });
  assert.equal(done.status, 200);
  const saved = done.json.data.mainServiceArea;
  assert.equal(saved.h3Resolution, picked.h3Resolution);
  assert.equal(saved.cellCount, picked.cellCount);
});

test('archive pages carry other centres and hasMore; reports and memberships decide once', async () => {
  const t = (await s.login()).tokens.accessToken;
  const page = (await s.call('GET', '/v1/broadcast-notifications/archive?limit=30&offset=0', { token: t })).json.data;
  assert.equal(page.notifications.length, 30);
  assert.equal(page.hasMore, true);
  assert.ok(page.notifications.some((n) => n.centerId === 'cnt_besiktas'));
  assert.ok(page.notifications.some((n) => n.centerId === null));

  const messages = (await s.call('GET', '/v1/courier-support/sup_1/messages', { token: t })).json.data;
  const theirs = messages.find((m) => m.senderRole === 'COURIER');
  const created = await s.call('POST', '/v1/communication-safety/reports', { token: t, body: { contentType: 'COURIER_SUPPORT_MESSAGE', contentId: theirs.id, reason: 'SPAM_OR_FRAUD' } });
  assert.equal(created.json.data.report.contentId, theirs.id);
  const id = created.json.data.report.id;
  const ops = (await s.login('operasyon@velmora.test', 'Operasyon.2026')).tokens.accessToken;
  assert.equal((await s.call('POST', `/v1/communication-safety/reports/${id}/resolve`, { token: ops, body: { status: 'RESOLVED' } })).status, 403);
  const decided = await s.call('POST', `/v1/communication-safety/reports/${id}/resolve`, { token: t, body: { status: 'RESOLVED', suspendReportedUser: true } });
  assert.deepEqual(decided.json.data, { id, status: 'RESOLVED' });
  const reports = (await s.call('GET', '/v1/communication-safety/reports', { token: t })).json.data;
  assert.equal(reports.find((r) => r.id === id).reportedUserSuspended, true);

  const approve = await s.call('POST', '/v1/center/membership-requests/mrq_1/approve', { token: t, body: {} });
  assert.equal(approve.status, 200);
  const couriers = (await s.call('GET', '/v1/couriers?centerId=cnt_kadikoy', { token: t })).json.data;
  assert.ok((couriers.items ?? couriers).some((c) => c.fullName === 'Ramazan Öztürk'));
  assert.equal((await s.call('POST', '/v1/center/membership-requests/mrq_1/reject', { token: t, body: {} })).status, 409);
  assert.equal((await s.call('POST', '/v1/center/membership-requests/mrq_3/reject', { token: t, body: { reason: 'ab' } })).status, 400);
});

test('conversations: limits, closed threads and read marks', async () => {
  const t = (await s.login()).tokens.accessToken;
  const long = 'x'.repeat(4001);
  assert.equal((await s.call('POST', '/v1/courier-support/sup_1/messages', { token: t, body: { body: long } })).status, 400);
  assert.equal((await s.call('POST', '/v1/courier-support/sup_1/messages', { token: t, body: { body: 'y'.repeat(4000) } })).status, 201);
  const closed = await s.call('POST', '/v1/courier-support/sup_6/messages', { token: t, body: { body: 'Merhaba' } });
  assert.equal(closed.json.code, 'CONVERSATION_CLOSED');
  await s.call('POST', '/v1/courier-support/sup_1/read', { token: t, body: { throughMessageId: 'x' } });
  const threads = (await s.call('GET', '/v1/courier-support', { token: t })).json.data;
  assert.equal(threads.find((x) => x.id === 'sup_1').unreadMessageCount, 0);
  const orders = (await s.call('GET', '/v1/orders/conversations', { token: t })).json.data;
  assert.ok(orders.length > 0);
  await s.call('POST', `/v1/orders/${orders[0].orderId}/messages/read`, { token: t, body: {} });
  await s.call('POST', `/v1/orders/${orders[1].orderId}/messages/read`, { token: t, body: {} });
  assert.equal((await s.call('GET', '/v1/orders/conversations/unread-summary', { token: t })).json.data.unreadMessageCount, 0);
  assert.equal((await s.call('POST', `/v1/orders/${orders[0].orderId}/messages`, { token: t, body: { body: 'z'.repeat(2001) } })).status, 400);
});

test('the unread summary is always the unread of the listed order conversations', async () => {
  const t = (await s.login()).tokens.accessToken;
  const figures = async (token) => {
    const list = (await s.call('GET', '/v1/orders/conversations', { token })).json.data;
    const summary = (await s.call('GET', '/v1/orders/conversations/unread-summary', { token })).json.data.unreadMessageCount;
    return { list, summary, listed: list.reduce((n, c) => n + c.unreadMessageCount, 0) };
  };
  // Asked before the list was ever read.
  const first = (await s.call('GET', '/v1/orders/conversations/unread-summary', { token: t })).json.data.unreadMessageCount;
  const start = await figures(t);
  assert.equal(first, start.listed);
  assert.equal(start.summary, 2);

  // The running day: a restaurant writes into an order's conversation.
  await s.call('POST', '/__test/simulation/step', { body: { ticks: 23 } });
  const later = await figures(t);
  assert.equal(later.summary, later.listed);
  assert.equal(later.summary, start.summary + 1);
  const written = later.list.find((c) => c.unreadMessageCount > (start.list.find((x) => x.orderId === c.orderId)?.unreadMessageCount ?? 0));
  assert.ok(written, 'the conversation that grew is listed');
  const messages = (await s.call('GET', `/v1/orders/${written.orderId}/messages`, { token: t })).json.data;
  assert.equal(messages.at(-1).body, written.lastMessagePreview);
  assert.equal(messages.at(-1).senderRole, 'RESTAURANT_STAFF');

  await s.call('POST', `/v1/orders/${written.orderId}/messages/read`, { token: t, body: {} });
  const read = await figures(t);
  assert.equal(read.summary, read.listed);
  assert.equal(read.summary, later.summary - written.unreadMessageCount);

  // Another centre sees its own conversations and the same figure.
  const other = await figures((await s.login('besiktas@velmora.test', 'Besiktas.2026')).tokens.accessToken);
  assert.equal(other.summary, other.listed);
  assert.ok(other.list.every((c) => c.centerId === 'cnt_besiktas'));
});

test('the test API writes a restaurant message into an order, which opens its conversation', async () => {
  const t = (await s.login()).tokens.accessToken;
  const [id] = (await s.call('POST', '/__test/orders', { body: {} })).json.ids;
  const listed = async () => (await s.call('GET', '/v1/orders/conversations', { token: t })).json.data.find((c) => c.orderId === id);
  assert.equal(await listed(), undefined, 'a new order has no conversation yet');
  const sent = await s.call('POST', '/__test/courier-message', { body: { orderId: id, body: 'Paket hazır.' } });
  assert.equal(sent.status, 200);
  const conversation = await listed();
  assert.ok(conversation, 'the conversation is listed');
  assert.equal(conversation.unreadMessageCount, 1);
  assert.equal(conversation.lastMessagePreview, 'Paket hazır.');
  const messages = (await s.call('GET', `/v1/orders/${id}/messages`, { token: t })).json.data;
  assert.equal(messages.at(-1).senderRole, 'RESTAURANT_STAFF');
  assert.equal((await s.call('POST', '/__test/courier-message', { body: { orderId: 'missing' } })).status, 404);
});

test('couriers of the running day write only into open threads, and the message is in the thread', async () => {
  const t = (await s.login()).tokens.accessToken;
  const threads = async () => (await s.call('GET', '/v1/courier-support', { token: t })).json.data.filter((x) => x.centerId === 'cnt_kadikoy');
  const before = await threads();
  for (const thread of before) await s.call('GET', `/v1/courier-support/${thread.id}/messages`, { token: t });
  await s.call('POST', '/__test/simulation/step', { body: { ticks: 17 * 4 } });
  const after = await threads();
  const grown = after.filter((x) => x.unreadMessageCount > before.find((b) => b.id === x.id).unreadMessageCount);
  assert.ok(grown.length > 0);
  for (const thread of grown) {
    assert.notEqual(thread.status, 'CLOSED', thread.id);
    assert.notEqual(thread.canReply, false, thread.id);
    const messages = (await s.call('GET', `/v1/courier-support/${thread.id}/messages`, { token: t })).json.data;
    assert.equal(messages.at(-1).body, thread.lastMessagePreview);
    assert.equal(messages.at(-1).senderRole, 'COURIER');
  }
});
