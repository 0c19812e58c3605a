// The account list and a keyring that cannot store its anchor, with a real gnome-keyring on a
// private bus (with_keyring.sh) whose default collection is deleted: storing an item then needs
// a prompt that cannot be shown here, and fails.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDriver } from './driver.mjs';

const PASSWORD = 'quiet harbour lantern 47 violet';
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

test('an anchor the keyring cannot store fails the addition and leaves the list as it was', async (t) => {
  const dir = mkdtempSync(join(tmpdir(), 'tarnovell-keyring-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const list = join(dir, 'accounts-regtest.json');
  let d = startDriver(dir);
  t.after(() => d.kill());
  assert.ok((await d.call('generate_mnemonic', { words: 12 })).ok);
  assert.deepEqual(await d.call('create_wallet', { password: PASSWORD, network: 'regtest', passphrase: '' }), { ok: null });
  deleteDefaultCollection();

  // The first anchor: before, the jar was listed, and after the next unlock the list was refused
  // as having lost its anchor, with no way to add accounts again.
  for (const [cmd, args] of [
    ['create_jar', { name: 'Rad', goal: 100000, password: PASSWORD }],
    ['create_standard', { name: 'Alltag', password: PASSWORD }],
  ]) {
    assert.deepEqual(await d.call(cmd, args), { err: NOT_STORED }, cmd);
    const view = (await d.call('list_accounts')).ok;
    assert.deepEqual([view.accounts.map((r) => r.id), view.error], [['main'], null], cmd);
    assert.equal(existsSync(list), false, cmd);
  }
  assert.ok('ok' in await d.call('status'));
  assert.deepEqual(await d.call('lock'), { ok: null });
  assert.deepEqual(await d.call('unlock', { password: PASSWORD }), { ok: null });
  const view = (await d.call('list_accounts')).ok;
  assert.deepEqual([view.accounts.map((r) => r.id), view.error, view.rollback], [['main'], null, null]);
  assert.equal(await d.close(), 0);

  d = startDriver(dir);
  assert.deepEqual(await d.call('unlock', { password: PASSWORD }), { ok: null });
  assert.deepEqual(await d.call('create_jar', { name: 'Rad', goal: 100000, password: PASSWORD }), { err: NOT_STORED });
  assert.equal(existsSync(list), false);
  assert.equal(await d.close(), 0);
});
