#!/usr/bin/env node
// Local stand-in of the Velmora operations service.
//   node server.js [--port N] [--host 127.0.0.1] [--test-api] [--simulate|--no-simulate]
//                  [--tick-ms N] [--tls] [--seed N] [--dns name=address] [--exit-with-stdin]
//                  [--large-centre] [--extra-fixes N]
// --tick-ms N: a turn of the day every N ms (default 2000; at least 10).
// --large-centre seeds Kadıköy ten times the demo's size (8,000 active orders, 2,000
// couriers), also after each reset.
// --extra-fixes N sends N more location events a second while the day runs (the online
// couriers in turn, each where it has ridden since the day's last turn), over the fixes
// the day's turns send: a denser live stream for measuring the program under it.
// Prints "LISTENING <port>" on stdout once it accepts connections.
import http from 'node:http';
import https from 'node:https';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createService } from './src/service.js';
import { isTickMs, MIN_TICK_MS, isExtraFixes, MAX_EXTRA_FIXES } from './src/simulation.js';

function parseArgs(argv) {
  const args = { port: 0, host: '127.0.0.1', testApi: false, simulate: null, tickMs: 2000, tls: false, seed: 20260909, dns: {}, largeCentre: false, extraFixes: 0 };
  for (let i = 0; i < argv.length; i += 1) {
    const a = argv[i];
    const value = () => argv[++i];
    if (a === '--port') args.port = Number(value());
    else if (a === '--host') args.host = value();
    else if (a === '--test-api') args.testApi = true;
    else if (a === '--simulate') args.simulate = true;
    else if (a === '--no-simulate') args.simulate = false;
    else if (a === '--tick-ms') args.tickMs = Number(value());
    else if (a === '--tls') args.tls = true;
    else if (a === '--exit-with-stdin') args.exitWithStdin = true;
    else if (a === '--seed') args.seed = Number(value());
    else if (a === '--large-centre') args.largeCentre = true;
    else if (a === '--extra-fixes') args.extraFixes = Number(value());
    else if (a === '--dns') { const [n, addr] = value().split('='); args.dns[n] = addr ?? '127.0.0.1'; }
    else throw new Error(`unknown argument ${a}`);
  }
  if (!['127.0.0.1', 'localhost', '::1'].includes(args.host)) throw new Error('the stand-in only listens on loopback');
  if (!isTickMs(args.tickMs)) throw new Error(`--tick-ms takes a whole number of milliseconds, at least ${MIN_TICK_MS}`);
  if (!isExtraFixes(args.extraFixes)) throw new Error(`--extra-fixes takes a whole number of events a second, from 0 to ${MAX_EXTRA_FIXES}`);
  // With the test API the day stands still until a test moves it, unless asked otherwise.
  if (args.simulate === null) args.simulate = !args.testApi;
  return args;
}

/** A throw-away self-signed certificate for 127.0.0.1 and localhost, made with openssl. */
function makeCertificate() {
  const dir = mkdtempSync(join(tmpdir(), 'velmora-devservice-tls-'));
  const key = join(dir, 'key.pem');
  const cert = join(dir, 'cert.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert, '-days', '2',
    '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1,DNS:localhost'], { stdio: 'ignore' });
  const pair = { key: readFileSync(key), cert: readFileSync(cert), certFile: cert, dir };
  return pair;
}

const args = parseArgs(process.argv.slice(2));
const service = createService({ testApi: args.testApi, simulate: args.simulate, tickMs: args.tickMs, seed: args.seed, dns: args.dns, largeCentre: args.largeCentre, extraFixes: args.extraFixes });
let tls = null;
const server = args.tls
  ? https.createServer((tls = makeCertificate()), service.handle)
  : http.createServer(service.handle);
server.keepAliveTimeout = 5000;
server.requestTimeout = 0;

server.listen(args.port, args.host, () => {
  const { port } = server.address();
  if (tls) process.stdout.write(`CERTIFICATE ${tls.certFile}\n`);
  process.stdout.write(`LISTENING ${port}\n`);
});

function shutdown() {
  service.close();
  server.close();
  server.closeAllConnections?.();
  if (tls) rmSync(tls.dir, { recursive: true, force: true });
  process.exit(0);
}
process.on('SIGTERM', shutdown);
process.on('SIGINT', shutdown);
// With --exit-with-stdin the parent closing our stdin (a test fixture that went away,
// even by a crash) also ends the service.
if (args.exitWithStdin) {
  process.stdin.on('end', shutdown);
  process.stdin.on('error', shutdown);
  process.stdin.resume();
}
