import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { readEvents } from './helpers.js';

const server = fileURLToPath(new URL('../server.js', import.meta.url));

function start(args) {
  const child = spawn(process.execPath, [server, ...args], { stdio: ['pipe', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('no LISTENING line')), 8000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = /LISTENING (\d+)/.exec(out);
      if (m) { clearTimeout(timer); resolve({ child, port: Number(m[1]), out }); }
    });
  });
}

test('the command line prints LISTENING with a free port and serves TLS when asked', async () => {
  const { child, port } = await start(['--port', '0', '--test-api']);
  try {
    const r = await fetch(`http://127.0.0.1:${port}/health`);
    assert.equal(r.status, 200);
  } finally {
    child.kill();
  }
  const tls = await start(['--port', '0', '--tls', '--exit-with-stdin']);
  try {
    assert.match(tls.out, /CERTIFICATE \S+\.pem/);
  } finally {
    const exited = new Promise((r) => tls.child.on('exit', r));
    tls.child.stdin.end();
    await exited;
  }
});

test('--tick-ms sets the pace of the day and a pace that is no whole number of ms stops the start', async () => {
  const { child, port } = await start(['--port', '0', '--test-api', '--simulate', '--tick-ms', '500']);
  const simulation = async (body = {}) => (await fetch(`http://127.0.0.1:${port}/__test/simulation`, {
    method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body),
  })).json();
  try {
    const first = await simulation();
    assert.equal(first.tickMs, 500);
    assert.equal(first.frozen, false);
    await new Promise((r) => setTimeout(r, 1600));
    const later = await simulation();
    assert.ok(later.tick - first.tick >= 2, `${later.tick - first.tick} turns in 1.6 s`);
    // the test API takes the same paces as the command line, and keeps its pace for others
    for (const pace of [0, 9, 2.5, '100']) assert.equal((await simulation({ tickMs: pace })).tickMs, 500, `${pace}`);
    assert.equal((await simulation({ tickMs: 10 })).tickMs, 10);
  } finally {
    child.kill();
  }
  for (const pace of ['0', '2.5', 'abc']) {
    const child = spawn(process.execPath, [server, '--port', '0', '--tick-ms', pace], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { err += d; });
    const code = await new Promise((resolve) => child.on('exit', resolve));
    assert.notEqual(code, 0, `--tick-ms ${pace} started: ${out}`);
    assert.match(err, /--tick-ms takes a whole number of milliseconds/, pace);
    assert.doesNotMatch(out, /LISTENING/, pace);
  }
});

test('--extra-fixes sends that many more location events a second while the day runs', async () => {
  // a turn of the day only after a minute: every location event read here is an extra one
  const eventsOf = async (extra) => {
    const { child, port } = await start(['--port', '0', '--simulate', '--tick-ms', '60000', '--extra-fixes', extra]);
    try {
      const base = `http://127.0.0.1:${port}`;
      const login = await (await fetch(`${base}/v1/auth/login`, {
        method: 'POST', headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ email: 'sahip@velmora.test', password: 'Kadikoy.2026', role: 'CENTER_STAFF' }),
      })).json();
      const token = login.data.tokens.accessToken;
      const couriers = (await (await fetch(`${base}/v1/couriers`, { headers: { authorization: `Bearer ${token}` } })).json()).data;
      const { events } = await readEvents(base, token, { ms: 1500 });
      return { couriers, fixes: events.filter((e) => e.type === 'courier.location.updated') };
    } finally {
      child.kill();
    }
  };
  const { couriers, fixes } = await eventsOf('400');
  // 400 a second over the 1.5 s read, give or take the stream's start and a loaded machine
  assert.ok(fixes.length >= 300 && fixes.length <= 900, `${fixes.length} fixes in 1.5 s`);
  const online = new Set(couriers.filter((c) => c.availability !== 'OFFLINE').map((c) => c.id));
  const seen = new Set(fixes.map((e) => e.payload.courierId));
  assert.ok([...seen].every((id) => online.has(id)), 'only online couriers report');
  assert.equal(seen.size, online.size, 'every online courier reports in turn');
  assert.ok(fixes.every((e) => e.organizationId === 'cnt_kadikoy' && Number.isFinite(e.payload.location.latitude) && e.payload.location.recordedAt));
  // a courier riding its street is somewhere else at its next fix
  const places = new Map();
  for (const e of fixes) {
    const list = places.get(e.payload.courierId) ?? [];
    list.push(`${e.payload.location.latitude},${e.payload.location.longitude}`);
    places.set(e.payload.courierId, list);
  }
  assert.ok([...places.values()].some((list) => new Set(list).size > 1), 'the fixes follow the couriers along');
  assert.equal((await eventsOf('0')).fixes.length, 0, 'no extra fixes by default');

  for (const count of ['-1', '2.5', 'many', '100001']) {
    const child = spawn(process.execPath, [server, '--port', '0', '--extra-fixes', count], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { err += d; });
    const code = await new Promise((resolve) => child.on('exit', resolve));
    assert.notEqual(code, 0, `--extra-fixes ${count} started: ${out}`);
    assert.match(err, /--extra-fixes takes a whole number of events a second/, count);
    assert.doesNotMatch(out, /LISTENING/, count);
  }
});
