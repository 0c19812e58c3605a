// Talks to tarnovell-driver: one call per line in, replies, events and throttle waits out.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { appendFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { control } from '../chain/test_server.mjs';
import { until } from '../support/wait.mjs';

export { control };

export const PASSWORD = 'quiet harbour lantern 47 violet';

// How long one call may go unanswered before the test fails instead of hanging until ctest's
// timeout: far beyond any command's own time-outs (a silent server's 30 s).
const CALL_LIMIT_S = 120;

// Every reply a test gets, one JSON line {cmd, ok} or {cmd, err} each, into the file the build
// names (one per test file, started afresh), for the check that types them against the
// front-end's description of the replies.
const REPLY_LOG = process.env.TARNOVELL_REPLY_LOG;
if (REPLY_LOG) {
  mkdirSync(dirname(REPLY_LOG), { recursive: true });
  writeFileSync(REPLY_LOG, '');
}

// Replies that hold a recovery phrase: logged with each text emptied, which keeps their shape.
const SECRET_REPLIES = new Set(['generate_mnemonic', 'reveal_mnemonic', 'seed_qr']);
const emptied = (v) => (typeof v === 'string' ? '' : Array.isArray(v) ? v.map(emptied)
  : v && typeof v === 'object' ? Object.fromEntries(Object.entries(v).map(([k, e]) => [k, emptied(e)])) : v);

function logReply(cmd, m) {
  if (!REPLY_LOG) return;
  const entry = 'ok' in m ? { cmd, ok: SECRET_REPLIES.has(cmd) ? emptied(m.ok) : m.ok } : { cmd, err: m.err };
  appendFileSync(REPLY_LOG, JSON.stringify(entry) + '\n');
}

// Each line of the stream, decoded once it is whole: a reply of many megabytes is split on its
// bytes instead of growing a string chunk by chunk, which cost a third of the time of parsing it.
function onLines(stream, handle) {
  let pending = [];
  stream.on('data', (chunk) => {
    let start = 0;
    for (let end = chunk.indexOf(10); end !== -1; end = chunk.indexOf(10, start)) {
      pending.push(chunk.subarray(start, end));
      const line = Buffer.concat(pending).toString('utf8');
      pending = [];
      start = end + 1;
      handle(line);
    }
    if (start < chunk.length) pending.push(chunk.subarray(start));
  });
}

// env: variables set for the driver beside the test's own; under: a command the driver is run by
// (its program and arguments, the driver's command line after them).
export function startDriver(dataDir, extra = [], env = {}, under = []) {
  const bin = process.env.TARNOVELL_DRIVER;
  if (!bin) throw new Error('TARNOVELL_DRIVER is not set');
  const line = [bin, '--data-dir', dataDir, '--manual-clock', ...extra];
  const child = spawn(under[0] ?? line[0], [...under.slice(1), ...line.slice(under.length ? 0 : 1)], {
    stdio: ['pipe', 'pipe', 'inherit'],
    env: { ...process.env, ...env },
  });
  const waiting = new Map();
  const commands = new Map();
  const events = [];
  const waits = [];
  let next = 1;
  const limits = new Map();
  let killed = false;
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => {
    // Calls a test left unanswered when it killed the driver stay so; a driver that ended by
    // itself fails the calls it still owed.
    for (const [id, timer] of limits) {
      clearTimeout(timer);
      if (!killed) waiting.get(id).fail(`tarnovell-driver ended (${code ?? signal}) before answering`);
    }
    limits.clear();
    resolve(code);
  }));
  onLines(child.stdout, (line) => {
    const m = JSON.parse(line);
    if ('event' in m) return events.push(m);
    if ('wait' in m) return waits.push(m.wait);
    logReply(commands.get(m.id), m);
    commands.delete(m.id);
    const w = waiting.get(m.id);
    if (!w) return;  // given up on
    waiting.delete(m.id);
    clearTimeout(limits.get(m.id));
    limits.delete(m.id);
    w.resolve('ok' in m ? { ok: m.ok } : { err: m.err });
  });
  return {
    events,
    waits,
    pid: child.pid,
    call(cmd, args = {}) {
      const id = next++;
      commands.set(id, cmd);
      const reply = new Promise((resolve, reject) => {
        const fail = (why) => {
          waiting.delete(id);
          limits.delete(id);
          reject(new Error(`${why}: ${cmd}`));
        };
        waiting.set(id, { resolve, fail });
        const timer = setTimeout(() => fail(`tarnovell-driver did not answer within ${CALL_LIMIT_S} s`),
          CALL_LIMIT_S * 1000);
        timer.unref();
        limits.set(id, timer);
      });
      child.stdin.write(JSON.stringify({ id, cmd, args }) + '\n');
      return reply;
    },
    // Moves the driver's manual clock; takes effect before the next call is read.
    advance(seconds) {
      child.stdin.write(JSON.stringify({ advance: seconds }) + '\n');
    },
    // Ends the driver at once, for a test that failed half-way.
    kill() {
      killed = true;
      if (child.exitCode === null) child.kill('SIGKILL');
    },
    async close() {
      child.stdin.end();
      return exited;
    },
  };
}

// A fresh directory for one test, removed with its contents when the test ends.
export function tempDir(t, prefix) {
  const root = mkdtempSync(join(tmpdir(), prefix));
  t.after(() => rmSync(root, { recursive: true, force: true }));
  return root;
}

// A new regtest wallet of twelve words in the driver's data directory; its words.
export async function newWallet(d) {
  const words = (await d.call('generate_mnemonic', { words: 12 })).ok;
  assert.equal(words.length, 12);
  assert.deepEqual(await d.call('create_wallet', { password: PASSWORD, network: 'regtest', passphrase: '' }), { ok: null });
  return words;
}

// A data directory under root whose settings name the server (beside `settings`), and a wallet in
// it: a new one, or the phrase's restored. args and env: the driver's own.
export async function walletOn(t, root, name, serverUrl, phrase, { settings = {}, args = [], env = {} } = {}) {
  const dir = join(root, name);
  mkdirSync(dir, { mode: 0o700 });
  writeFileSync(join(dir, 'settings.json'), JSON.stringify({ server: serverUrl, ...settings }));
  const d = startDriver(dir, args, env);
  t.after(() => d.kill());
  let words = phrase;
  if (!words) {
    words = await newWallet(d);
  } else {
    assert.deepEqual(await d.call('restore_wallet', { phrase: words.join(' '), passphrase: '', password: PASSWORD, network: 'regtest' }), { ok: null });
  }
  return { d, words, dir };
}

// Object paths of the keyring's items of a service, asked over D-Bus rather than through our own
// store.
export function items(service) {
  const out = execFileSync('gdbus', ['call', '--session', '--dest', 'org.freedesktop.secrets',
    '--object-path', '/org/freedesktop/secrets', '--method',
    'org.freedesktop.Secret.Service.SearchItems', `{'service': '${service}'}`]).toString();
  return [...out.matchAll(/'(\/org\/freedesktop\/secrets\/collection\/[^']+)'/g)].map((m) => m[1]);
}

export function deleteItem(path) {
  execFileSync('gdbus', ['call', '--session', '--dest', 'org.freedesktop.secrets',
    '--object-path', path, '--method', 'org.freedesktop.Secret.Item.Delete']);
}

// A sync that the freshness window cannot answer from memory.
export async function freshSync(d) {
  d.advance(11);
  const r = await d.call('sync', { background: false, account: null });
  assert.ok('ok' in r, JSON.stringify(r));
  return r.ok;
}

const REQUEST_LOG = { esplora: '/requests', electrum: '/electrum/requests' };

// Empties the chain server's log of one protocol's requests ('esplora' or 'electrum'), so that
// heldBy sees only what comes after.
export async function clearRequests(server, protocol) {
  await control(server, REQUEST_LOG[protocol], undefined, 'DELETE');
}

// Resolves once the server has been sent a request of the protocol since clearRequests, one that
// `matches` (an Esplora line "METHOD /path" or an Electrum entry with its method). The server logs
// a request as it arrives, before a delay fault holds its answer, so a command racing another is
// then known to be waiting for the server. Fails after 10 s rather than racing blind.
export async function heldBy(server, protocol, matches = () => true) {
  await until(async () => (await control(server, REQUEST_LOG[protocol])).some(matches),
    `such request to the ${protocol} server`, { every: 20 });
}
