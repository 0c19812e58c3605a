// The account list and a keyring that asks before it stores: a real gnome-keyring on a private
// bus (with_keyring.sh) whose default collection is deleted, so that storing the list's anchor
// makes it prompt for a new keyring, and a stand-in prompter on the same bus that cancels every
// prompt or leaves it open.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { execFileSync, spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { join } from 'node:path';
import { newWallet, PASSWORD, startDriver, tempDir } from './driver.mjs';

const NOT_STORED = 'Der Schlüsselbund hat den Schutzeintrag der Kontenliste nicht gespeichert – die Kontenliste bleibt, wie sie war';

function deleteDefaultCollection() {
  const out = execFileSync('gdbus', ['call', '--session', '--dest', 'org.freedesktop.secrets',
    '--object-path', '/org/freedesktop/secrets', '--method',
    'org.freedesktop.Secret.Service.ReadAlias', 'default']).toString();
  const path = out.match(/'([^']+)'/)[1];
  if (path === '/') return;
  execFileSync('gdbus', ['call', '--session', '--dest', 'org.freedesktop.secrets',
    '--object-path', path, '--method', 'org.freedesktop.Secret.Collection.Delete']);
}

// The stand-in prompter in its mode; resolves once it owns the prompter's name. `prompted` resolves
// at its first prompt.
async function startPrompter(mode) {
  const bin = process.env.TARNOVELL_PROMPTER;
  if (!bin) throw new Error('TARNOVELL_PROMPTER is not set');
  const child = spawn(bin, [mode], { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  let prompted;
  const prompt = new Promise((resolve) => (prompted = resolve));
  await new Promise((resolve, reject) => {
    child.once('exit', (code) => reject(new Error(`stand_in_prompter exited: ${code}`)));
    lines.on('line', (line) => (line === 'ready' ? resolve() : line === 'prompt' && prompted()));
  });
  return { prompt, kill: () => child.kill('SIGKILL') };
}

function within(ms, promise, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer within ${ms} ms`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

async function keyringWallet(t) {
  const dir = tempDir(t, 'tarnovell-keyring-');
  const d = startDriver(dir);
  t.after(() => d.kill());
  await newWallet(d);
  deleteDefaultCollection();
  return { dir, d, list: join(dir, 'accounts-regtest.json') };
}

async function listedIds(d) {
  const view = (await d.call('list_accounts')).ok;
  return [view.accounts.map((r) => r.id), view.error, view.rollback];
}

test('a cancelled keyring prompt fails the addition and leaves the list as it was', async (t) => {
  const prompter = await startPrompter('cancel');
  t.after(() => prompter.kill());
  let { dir, d, list } = await keyringWallet(t);

  // Before, the jar was listed, and after the next unlock the list was refused as having lost
  // its anchor, with no way to add accounts again.
  for (const [cmd, args] of [
    ['create_jar', { name: 'Rad', goal: 100000, password: PASSWORD }],
    ['create_standard', { name: 'Alltag', password: PASSWORD }],
  ]) {
    assert.deepEqual(await d.call(cmd, args), { err: NOT_STORED }, cmd);
    assert.deepEqual(await listedIds(d), [['main'], null, null], cmd);
    assert.equal(existsSync(list), false, cmd);
  }
  await prompter.prompt;
  assert.deepEqual(await d.call('lock'), { ok: null });
  assert.deepEqual(await d.call('unlock', { password: PASSWORD }), { ok: null });
  assert.deepEqual(await listedIds(d), [['main'], null, null]);
  assert.equal(await d.close(), 0);

  d = startDriver(dir);
  t.after(() => d.kill());
  assert.deepEqual(await d.call('unlock', { password: PASSWORD }), { ok: null });
  assert.deepEqual(await listedIds(d), [['main'], null, null]);
  assert.deepEqual(await d.call('create_jar', { name: 'Rad', goal: 100000, password: PASSWORD }), { err: NOT_STORED });
  assert.equal(existsSync(list), false);
  assert.equal(await d.close(), 0);
});

test('a keyring prompt nobody answers holds up no other command', async (t) => {
  const prompter = await startPrompter('hang');
  t.after(() => prompter.kill());
  const { d, list } = await keyringWallet(t);

  let adding = 'pending';
  const added = d.call('create_jar', { name: 'Rad', goal: 100000, password: PASSWORD });
  added.then(() => (adding = 'answered'));
  await prompter.prompt;
  // Before, the addition waited for the keyring holding the session lock, and these waited with it.
  for (const cmd of ['status', 'wallet_view', 'list_accounts']) {
    const r = await within(1000, d.call(cmd), cmd);
    assert.ok('ok' in r, `${cmd}: ${JSON.stringify(r)}`);
  }
  assert.deepEqual(await listedIds(d), [['main'], null, null]);
  assert.equal(adding, 'pending');

  // The prompter going away cancels its prompt: the addition fails and nothing was written.
  prompter.kill();
  assert.deepEqual(await added, { err: NOT_STORED });
  assert.deepEqual(await listedIds(d), [['main'], null, null]);
  assert.equal(existsSync(list), false);
  assert.deepEqual(await d.call('lock'), { ok: null });
  assert.deepEqual(await d.call('unlock', { password: PASSWORD }), { ok: null });
  assert.deepEqual(await listedIds(d), [['main'], null, null]);
  assert.equal(await d.close(), 0);
});
