import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';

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
