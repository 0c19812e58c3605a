// Commands sent at the same time through the real dispatcher and worker pool: password checks
// run one at a time, so the wrong-password throttle counts and waits for each guess in turn; and
// blocking work (server probes held open by a server that never answers) leaves the pool free
// for quick commands. Order is asserted, never durations.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { newWallet, PASSWORD, startDriver, tempDir } from './driver.mjs';
import { until } from '../support/wait.mjs';

const WRONG = 'Falsches Passwort';

// A data directory with a wallet in it, and no driver running on it.
async function walletDir(t) {
  const dir = join(tempDir(t, 'tarnovell-concurrency-'), 'data');
  const d = startDriver(dir);
  await newWallet(d);
  assert.equal(await d.close(), 0);
  return dir;
}

const throttleFile = (dir) => JSON.parse(readFileSync(join(dir, 'throttle.json'), 'utf8'));

test('unlocks sent together are checked one after the other', async (t) => {
  const dir = await walletDir(t);
  // Three guesses already counted: the next ones wait 1, 2, 4 s. Had two guesses overlapped,
  // both would have read the same count and waited the same time.
  writeFileSync(join(dir, 'throttle.json'), '{"failed":3}');
  const d = startDriver(dir);
  t.after(() => d.kill());

  const guesses = await Promise.all(['guess one 1', 'guess two 2', 'guess three 3']
    .map((password) => d.call('unlock', { password })));
  assert.deepEqual(guesses, [{ err: WRONG }, { err: WRONG }, { err: WRONG }]);
  assert.deepEqual(d.waits, [1, 2, 4]);
  assert.deepEqual(throttleFile(dir), { failed: 6 });

  // Two right ones together: the first waits and clears the count, the second finds it cleared.
  // One session stands afterwards.
  const rights = await Promise.all([1, 2].map(() => d.call('unlock', { password: PASSWORD })));
  assert.deepEqual(rights, [{ ok: null }, { ok: null }]);
  assert.deepEqual(d.waits, [1, 2, 4, 8]);
  assert.deepEqual(throttleFile(dir), { failed: 0 });
  assert.equal((await d.call('status')).ok.unlocked, true);
  assert.ok('ok' in await d.call('wallet_view'));
  assert.equal(await d.close(), 0);
});

test('probes a silent server holds open do not delay quick commands', async (t) => {
  const dir = await walletDir(t);
  // A server that takes connections and never answers, until the test lets them go.
  const sockets = [];
  const silent = createServer((s) => sockets.push(s));
  await new Promise((r) => silent.listen(0, '127.0.0.1', r));
  t.after(() => {
    sockets.forEach((s) => s.destroy());
    silent.close();
  });
  const url = `tcp://127.0.0.1:${silent.address().port}`;

  const d = startDriver(dir);
  t.after(() => d.kill());
  const order = [];
  const track = (name, reply) => reply.then((r) => {
    order.push(name);
    return r;
  });
  // More probes than the pool's four workers: each one blocks its worker in place.
  const probes = [];
  for (let i = 0; i < 5; i++) probes.push(track('set_server', d.call('set_server', { url, password: PASSWORD })));
  // Well within the probes' own 30 s time-out, which would otherwise answer them.
  await until(() => sockets.length >= probes.length, () => `every probe at the server at once (${sockets.length} of ${probes.length})`,
    { ms: 25000 });
  assert.equal(sockets.length, probes.length, 'every probe reached the server at once');

  const [status, words] = await Promise.all([track('status', d.call('status')),
    track('wordlist', d.call('wordlist'))]);
  assert.equal(status.ok.has_wallet, true);
  assert.equal(words.ok.length, 2048);
  assert.deepEqual([...order].sort(), ['status', 'wordlist'], 'no probe had answered');

  sockets.forEach((s) => s.destroy());
  for (const reply of await Promise.all(probes)) {
    assert.deepEqual(reply, { err: 'Server nicht erreichbar – Verbindung prüfen' });
  }
  assert.ok(!existsSync(join(dir, 'settings.json')) ||
    JSON.parse(readFileSync(join(dir, 'settings.json'), 'utf8')).server == null, 'nothing was stored');
  assert.equal(await d.close(), 0);
});

test('two restores sent together make one wallet', async (t) => {
  const dir = join(tempDir(t, 'tarnovell-concurrency-'), 'data');
  const d = startDriver(dir, ['--network', 'regtest']);
  t.after(() => d.kill());
  const phrase = (await d.call('generate_mnemonic', { words: 12 })).ok.join(' ');
  const both = await Promise.all([1, 2].map(() =>
    d.call('restore_wallet', { phrase, passphrase: '', password: PASSWORD })));
  assert.deepEqual(both.map((r) => ('ok' in r ? 'ok' : r.err)).sort(), ['Es existiert bereits eine Wallet', 'ok']);
  assert.equal((await d.call('status')).ok.unlocked, true);
  assert.deepEqual(await d.call('lock'), { ok: null });
  assert.deepEqual(await d.call('unlock', { password: PASSWORD }), { ok: null });
  assert.equal(await d.close(), 0);
});
