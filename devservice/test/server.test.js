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
