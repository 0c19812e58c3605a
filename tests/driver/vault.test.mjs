// Fingerprint quick unlock and vault maintenance through the real dispatcher, with the driver's
// scripted reader and a real gnome-keyring on a private bus (with_keyring.sh). What the keyring
// holds is read over D-Bus, not through our own store.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { existsSync, readdirSync, unlinkSync } from 'node:fs';
import { join } from 'node:path';
import { deleteItem, items, newWallet, PASSWORD, startDriver, tempDir } from './driver.mjs';

const NEXT = 'amber kettle orbit 19 meadow';
const QUICK = 'io.tarnovell.wallet.quick';
const ANCHORS = 'io.tarnovell.wallet.accounts';
const OFF = 'Entsperren per Fingerabdruck ist nicht eingeschaltet';
const GONE = 'Entsperren per Fingerabdruck ist für diese Wallet nicht mehr eingerichtet. Bitte mit dem Passwort entsperren';
const CHANGED = 'Die Fingerabdrücke auf diesem Computer haben sich geändert. Entsperren per Fingerabdruck wurde ausgeschaltet – bitte mit dem Passwort entsperren';
const MISMATCH = 'Entsperren per Fingerabdruck passt nicht zu dieser Wallet und wurde ausgeschaltet';

// A key item as a setup that crashed before writing its file leaves it: our schema's attributes
// and an account that no file names.
function leaveStrayItem() {
  execFileSync('secret-tool', ['store', '--label', 'stray', 'xdg:schema', 'io.tarnovell.wallet.Item',
    'service', QUICK, 'account', `unlock.${randomBytes(24).toString('hex')}`], { input: 'k'.repeat(32) });
}

test('fingerprint unlock: on, unlock, reader outcomes, changed fingers, lost key, off', async (t) => {
  const dir = join(tempDir(t, 'tarnovell-vault-'), 'data');
  const quickFile = join(dir, 'quick-unlock.json');
  let d = startDriver(dir, ['--fake-biometric', 'ok']);
  await newWallet(d);
  // A reader is there, quick unlock not yet set up.
  assert.equal((await d.call('status')).ok.touch_id, false);
  assert.deepEqual(await d.call('unlock_touch_id'), { err: OFF });
  assert.deepEqual(await d.call('enable_touch_id', { password: 'wrong password 1' }), { err: 'Falsches Passwort' });
  assert.deepEqual(await d.call('enable_touch_id', { password: PASSWORD }), { ok: true });
  assert.equal((await d.call('status')).ok.touch_id, true);
  const first = items(QUICK);
  assert.equal(first.length, 1);
  // A second setup replaces the first, key item included.
  assert.deepEqual(await d.call('enable_touch_id', { password: PASSWORD }), { ok: true });
  assert.equal(items(QUICK).length, 1);
  assert.notDeepEqual(items(QUICK), first);

  assert.deepEqual(await d.call('lock'), { ok: null });
  assert.deepEqual(await d.call('enable_touch_id', { password: PASSWORD }), { err: 'Wallet ist gesperrt' });
  assert.deepEqual(await d.call('unlock_touch_id'), { ok: true });
  assert.equal((await d.call('status')).ok.unlocked, true);
  assert.deepEqual(await d.call('lock'), { ok: null });
  // A fingerprint written in upper-case hex is the same fingerprint.
  const recased = execFileSync(process.env.TARNOVELL_QUICK_RECASE, [quickFile]).toString().trim();
  assert.match(recased, /^[0-9A-F]{8}$/);
  assert.deepEqual(await d.call('unlock_touch_id'), { ok: true });
  assert.equal((await d.call('status')).ok.touch_id, true);
  assert.deepEqual(await d.call('lock'), { ok: null });
  assert.equal(await d.close(), 0);

  // What the reader answers leaves quick unlock as it is.
  for (const [mode, want] of [['cancel', { ok: false }],
    ['fail', { err: 'Der Fingerabdruck hat nicht geklappt' }],
    ['unavailable', { err: 'Der Fingerabdruck ist auf diesem Computer gerade nicht verfügbar' }]]) {
    d = startDriver(dir, ['--fake-biometric', mode]);
    assert.deepEqual(await d.call('unlock_touch_id'), want, mode);
    // Set up is set up, also while the reader is away.
    assert.deepEqual([(await d.call('status')).ok.unlocked, (await d.call('status')).ok.touch_id],
      [false, true], mode);
    assert.equal(await d.close(), 0);
    assert.ok(existsSync(quickFile));
  }

  // Another finger enrolled: switched off for good.
  d = startDriver(dir, ['--fake-biometric', 'ok', '--fake-fingers', 'finger-2']);
  assert.deepEqual(await d.call('unlock_touch_id'), { err: CHANGED });
  assert.ok(!existsSync(quickFile));
  assert.deepEqual(items(QUICK), []);
  assert.deepEqual(await d.call('unlock_touch_id'), { err: OFF });

  // Only the key item lost: refused each time, the file stays for a later attempt.
  assert.deepEqual(await d.call('unlock', { password: PASSWORD }), { ok: null });
  assert.deepEqual(await d.call('enable_touch_id', { password: PASSWORD }), { ok: true });
  assert.deepEqual(await d.call('lock'), { ok: null });
  items(QUICK).forEach(deleteItem);
  assert.deepEqual(await d.call('unlock_touch_id'), { err: GONE });
  assert.deepEqual(await d.call('unlock_touch_id'), { err: GONE });
  assert.ok(existsSync(quickFile));

  assert.deepEqual(await d.call('disable_touch_id'), { ok: null });
  assert.ok(!existsSync(quickFile));
  assert.deepEqual(await d.call('disable_touch_id'), { ok: null });

  // A vault that is no longer there does not let the old quick unlock in.
  assert.deepEqual(await d.call('unlock', { password: PASSWORD }), { ok: null });
  assert.deepEqual(await d.call('enable_touch_id', { password: PASSWORD }), { ok: true });
  assert.deepEqual(await d.call('lock'), { ok: null });
  unlinkSync(join(dir, 'vault.json'));
  assert.deepEqual(await d.call('unlock_touch_id'), { err: MISMATCH });
  assert.ok(!existsSync(quickFile));
  assert.deepEqual(items(QUICK), []);
  assert.equal(await d.close(), 0);
});

test('change_password, reveal_mnemonic and wipe', async (t) => {
  const dir = join(tempDir(t, 'tarnovell-vault-'), 'data');
  const d = startDriver(dir, ['--fake-biometric', 'ok']);
  const words = await newWallet(d);

  assert.deepEqual(await d.call('reveal_mnemonic', { password: 'wrong password 1' }), { err: 'Falsches Passwort' });
  assert.deepEqual(await d.call('reveal_mnemonic', { password: PASSWORD }), { ok: words });
  assert.deepEqual(await d.call('change_password', { current: PASSWORD, next: 'short' }),
    { err: 'Das Passwort braucht mindestens 12 Zeichen' });
  assert.deepEqual(await d.call('change_password', { current: 'wrong password 2', next: NEXT }), { err: 'Falsches Passwort' });
  assert.deepEqual(await d.call('enable_touch_id', { password: PASSWORD }), { ok: true });
  assert.deepEqual(await d.call('change_password', { current: PASSWORD, next: NEXT }), { ok: null });

  assert.deepEqual(await d.call('lock'), { ok: null });
  assert.deepEqual(await d.call('reveal_mnemonic', { password: NEXT }), { err: 'Wallet ist gesperrt' });
  assert.deepEqual(await d.call('change_password', { current: NEXT, next: PASSWORD }), { err: 'Wallet ist gesperrt' });
  assert.deepEqual(await d.call('unlock', { password: PASSWORD }), { err: 'Falsches Passwort' });
  assert.deepEqual(await d.call('unlock', { password: NEXT }), { ok: null });
  // Quick unlock does not hang on the password.
  assert.deepEqual(await d.call('lock'), { ok: null });
  assert.deepEqual(await d.call('unlock_touch_id'), { ok: true });

  assert.equal(items(QUICK).length, 1);
  assert.deepEqual(await d.call('wipe', { password: PASSWORD }), { err: 'Falsches Passwort' });
  assert.ok(existsSync(join(dir, 'vault.json')));
  assert.deepEqual(await d.call('wipe', { password: NEXT }), { ok: null });

  const s = (await d.call('status')).ok;
  assert.deepEqual([s.has_wallet, s.unlocked, s.touch_id], [false, false, false]);
  const left = readdirSync(dir).filter((f) => !['settings.json', 'server-pins.json', 'tor', 'webview'].includes(f));
  assert.deepEqual(left, []);
  assert.deepEqual(items(QUICK), []);
  assert.deepEqual(items(ANCHORS), []);
  // The machine takes a new wallet again.
  await newWallet(d);
  assert.equal(await d.close(), 0);
});

test('key items a crash left go with the next setup, switching off and wipe', async (t) => {
  const dir = join(tempDir(t, 'tarnovell-vault-'), 'data');
  const d = startDriver(dir, ['--fake-biometric', 'ok']);
  t.after(() => d.kill());
  await newWallet(d);

  leaveStrayItem();
  assert.deepEqual(await d.call('enable_touch_id', { password: PASSWORD }), { ok: true });
  assert.equal(items(QUICK).length, 1);
  assert.deepEqual(await d.call('lock'), { ok: null });
  assert.deepEqual(await d.call('unlock_touch_id'), { ok: true });

  leaveStrayItem();
  assert.deepEqual(await d.call('disable_touch_id'), { ok: null });
  assert.deepEqual(items(QUICK), []);

  assert.deepEqual(await d.call('enable_touch_id', { password: PASSWORD }), { ok: true });
  leaveStrayItem();
  leaveStrayItem();
  assert.equal(items(QUICK).length, 3);
  assert.deepEqual(await d.call('wipe', { password: PASSWORD }), { ok: null });
  assert.deepEqual(items(QUICK), []);
  assert.deepEqual(items(ANCHORS), []);
  assert.equal(await d.close(), 0);
});
