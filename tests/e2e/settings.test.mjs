// The settings' own views in the real window against the real core, in German and English: the
// recovery phrase and its SeedQR behind the password (the wallet restored from a phrase of the
// SeedQR format's published vectors, the code read back by zbarimg as that vector's digits), a
// new password, the chain server (a pinned home-network TLS server, a refused address), the
// currency, labels through the desktop's clipboard, and removing the wallet.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { walletForTests } from './wallet_start.mjs';
import { PASSWORD } from './harness.mjs';

// A 12-word phrase of the SeedQR format's published vectors, and its digits.
const VECTOR = JSON.parse(readFileSync(new URL('../fixtures/commands/seedqr_vectors.json', import.meta.url)))
  .vectors.find((v) => v.phrase.split(' ').length === 12);
const NEW_PASSWORD = 'copper meadow anchor 93 willow';

let server;
let app;
let ui;
let words;

walletForTests({ password: PASSWORD, phrase: VECTOR.phrase }, async (started) => {
  ({ server, app, ui, words } = started);
});

const errorLine = () => app.driver.executeScript("return document.querySelector('.sheet .err')?.textContent ?? ''");

function xclipboard() {
  try {
    return execFileSync('xclip', ['-selection', 'clipboard', '-o'], { env: app.env, stdio: ['ignore', 'pipe', 'ignore'] }).toString();
  } catch {
    return '';
  }
}

test('the recovery phrase: words and SeedQR only behind the password, gone once hidden', async () => {
  await ui.click('Einstellungen');
  await ui.sheetOpen('Einstellungen');
  await ui.entry('Recovery-Phrase anzeigen');
  await ui.sheetOpen('Recovery-Phrase');
  await ui.type('Passwort', 'kurz12');
  assert.equal(await ui.enabled('Anzeigen'), false);
  assert.equal(await ui.enabled('Als SeedQR anzeigen'), false);
  await ui.type('Passwort', 'wrong password here');
  await ui.click('Anzeigen');
  await app.driver.wait(async () => (await errorLine()) === 'Falsches Passwort', 15000);
  await ui.type('Passwort', PASSWORD);
  await ui.click('Anzeigen');
  await ui.waitText(/Vergleiche mit deiner Abschrift/);
  const shown = await app.driver.executeScript(
    "return [...document.querySelectorAll('.words .word')].map((li) => li.lastChild.textContent)");
  assert.deepEqual(shown, words);
  await ui.screenshot('phrase-words-de');
  await ui.click('Verbergen');
  await ui.sheetOpen('Einstellungen');

  await ui.entry('Recovery-Phrase anzeigen');
  await ui.sheetOpen('Recovery-Phrase');
  assert.equal(await app.driver.executeScript("return document.querySelectorAll('.words .word').length"), 0);
  await ui.type('Passwort', PASSWORD);
  await ui.click('Als SeedQR anzeigen');
  await ui.waitText(/Dieser Code IST deine Recovery-Phrase/);
  await app.driver.wait(() => app.driver.executeScript(
    "const i = document.querySelector('.qr-wrap img'); return !!i && i.complete && i.naturalWidth > 0"), 5000);
  await ui.screenshot('phrase-seedqr-de');
  // Read back from what the window shows, by a reader that is not ours.
  const png = join(app.dir, 'seedqr.png');
  app.windowShot(png);
  const decoded = execFileSync('zbarimg', ['--raw', '-q', png], { stdio: ['ignore', 'pipe', 'ignore'] }).toString().trim();
  assert.match(decoded, /^\d{48}$/);
  assert.equal(decoded, VECTOR.digits);
  await ui.click('Verbergen');
  await ui.sheetOpen('Einstellungen');
});

test('a new password: rated, repeated, then the wallet unlocks with it and not the old one', async () => {
  await ui.entry('Passwort ändern');
  await ui.sheetOpen('Passwort ändern');
  await ui.type('Aktuelles Passwort', PASSWORD);
  await ui.type('Neues Passwort', NEW_PASSWORD);
  await ui.type('Neues Passwort wiederholen', `${NEW_PASSWORD}x`);
  await ui.waitText(/Die Passwörter stimmen nicht überein/);
  assert.equal(await ui.enabled('Passwort ändern'), false);
  await ui.type('Neues Passwort wiederholen', NEW_PASSWORD);
  await ui.screenshot('password-de');
  await ui.click('Passwort ändern');
  // The vault is encrypted anew under the new password: a key derivation that takes its time.
  await ui.sheetOpen('Einstellungen', 60000);
  await ui.waitText(/Passwort geändert/);
  await app.driver.actions().sendKeys('\uE00C').perform();
  await ui.click('Sperren');
  await ui.waitText(/Passwort zum Entsperren/);
  await ui.type('Passwort zum Entsperren', PASSWORD);
  await ui.click('Entsperren');
  await ui.waitText(/Falsches Passwort/, 20000);
  await ui.type('Passwort zum Entsperren', NEW_PASSWORD);
  await ui.click('Entsperren');
  await app.driver.wait(() => app.driver.executeScript("return !!document.querySelector('.home')"), 20000);
});

test('the server: a home-network TLS server is tested and pinned; an address the rules refuse is named', async () => {
  await ui.click('Einstellungen');
  await ui.sheetOpen('Einstellungen');
  await ui.entry('Server');
  await ui.sheetOpen('Server');
  await ui.type('Server-URL', 'http://example.com/api');
  await ui.type('Passwort zum Bestätigen', NEW_PASSWORD);
  await ui.click('Testen & speichern');
  await app.driver.wait(async () => /https:\/\//.test(await errorLine()), 15000);
  await ui.screenshot('server-refused-de');
  assert.equal((await app.invoke('status')).value.server, `http://127.0.0.1:${server.ports.esplora}`);

  const tls = `ssl://127.0.0.1:${server.ports.electrumTls}`;
  await ui.type('Server-URL', 'TCP://umbrel.local:50001');
  await ui.waitText(/tcp:\/\/ ist unverschlüsselt/);
  await ui.type('Server-URL', tls);
  await ui.waitText(/merkt sich Tarnovell das Zertifikat/);
  await ui.resize({ width: 400, height: 680 });
  await ui.screenshot('server-de-400');
  await ui.resize({ width: 520, height: 860 });
  await ui.click('Testen & speichern');
  await ui.sheetOpen('Einstellungen', 30000);
  await ui.waitText(/Server gespeichert/);
  assert.equal((await app.invoke('status')).value.server, tls);
  const pins = JSON.parse(readFileSync(join(app.dataDir, 'server-pins.json'), 'utf8'));
  assert.match(JSON.stringify(pins), /127\.0\.0\.1/);

  // Back to the network's default; the view stays with the default's address.
  await ui.entry('Server');
  await ui.sheetOpen('Server');
  await ui.type('Passwort zum Bestätigen', NEW_PASSWORD);
  await ui.click('Standard');
  await ui.waitText(/Standard-Server aktiv/);
  assert.equal(await ui.sheetTitle(), 'Server');
  const url = await app.driver.executeScript("return document.getElementById('server-url').value");
  assert.equal((await app.invoke('status')).value.server, url);
  await ui.click('Zurück');
  await ui.sheetOpen('Einstellungen');
});

test('the currency: a code and off, each shown in the menu', async () => {
  await ui.entry('Währung');
  await ui.sheetOpen('Währung');
  await ui.click('USD');
  await app.driver.wait(async () => (await app.invoke('status')).value.fiat === 'USD', 5000);
  await app.driver.wait(() => app.driver.executeScript(
    "return [...document.querySelectorAll('.seg button')].find((b) => b.textContent === 'USD')?.getAttribute('aria-pressed') === 'true'"), 5000);
  await ui.screenshot('currency-de');
  await ui.click('Aus');
  await app.driver.wait(async () => (await app.invoke('status')).value.fiat === '', 5000);
  await ui.click('Zurück');
  await ui.sheetOpen('Einstellungen');
  await ui.waitText(/WährungAus/, 5000);
});

test('labels go to the desktop clipboard and come back in', async () => {
  const address = (await app.invoke('receive', { fresh: false, amount: null, label: 'Miete' })).value.address;
  await ui.entry('Labels exportieren / importieren');
  await ui.sheetOpen('Labels (BIP329)');
  await ui.click('Labels kopieren');
  await ui.waitText(/Labels kopiert/);
  const copied = xclipboard();
  const lines = copied.trim().split('\n').map((l) => JSON.parse(l));
  assert.ok(lines.some((l) => l.type === 'addr' && l.ref === address && l.label === 'Miete'), copied);

  const text = `{"type":"addr","ref":"${address}","label":"Miete Januar"}`;
  await app.driver.findElement({ id: 'labels-text' }).sendKeys(text);
  await ui.click('Importieren');
  await ui.sheetOpen('Einstellungen');
  await ui.waitText(/1 Label übernommen/);
  const again = (await app.invoke('export_labels')).value;
  assert.match(again, /Miete Januar/);
});

// The Debian package of every shared library the program links (its own NEEDED entries, found
// where the loader finds them); the sanitizers' runtime belongs to this test build only.
function linkedPackages() {
  const bin = process.env.TARNOVELL_BIN;
  const needed = [...execFileSync('readelf', ['-d', bin]).toString().matchAll(/\(NEEDED\).*\[(.+)\]/g)].map((m) => m[1]);
  const resolved = new Map([...execFileSync('ldd', [bin]).toString().matchAll(/^\s*(\S+) => (\/\S+)/gm)].map((m) => [m[1], m[2]]));
  const paths = needed.map((n) => resolved.get(n));
  assert.ok(paths.every(Boolean), `not all of ${needed} are found`);
  const real = execFileSync('realpath', paths).toString().trim().split('\n');
  // dpkg knows each file under one of its merged-/usr names; one query for all (dpkg is slow).
  const names = paths.map((p, i) => [real[i], real[i].replace(/^\/usr/, ''), p, p.replace(/^\/usr/, '')]);
  const found = spawnSync('dpkg', ['-S', ...new Set(names.flat())]).stdout.toString();
  const owners = new Map();
  for (const line of found.split('\n')) {
    const m = line.match(/^([^:,\s]+)(?::\S+)?: (\S+)$/);
    if (m) owners.set(m[2], m[1]);
  }
  const packages = new Set(names.map((candidates, i) => {
    const owner = candidates.map((n) => owners.get(n)).find(Boolean);
    assert.ok(owner, `no package holds ${paths[i]}`);
    return owner;
  }));
  ['libasan8', 'libubsan1', 'libclang-rt-14-dev'].forEach((p) => packages.delete(p));
  return [...packages];
}

test('the licences list every npm package of the page and every library the program links', async () => {
  await ui.entry('Lizenzen');
  await ui.sheetOpen('Lizenzen');
  await app.driver.wait(() => app.driver.executeScript("return document.querySelectorAll('.licenses details').length > 0"), 15000);
  const names = await app.driver.executeScript(
    "return [...document.querySelectorAll('.licenses summary')].map((s) => s.firstElementChild.textContent)");
  for (const pkg of ['react', 'react-dom', 'scheduler']) assert.ok(names.some((n) => n.startsWith(`${pkg} `)), pkg);
  for (const pkg of linkedPackages()) assert.ok(names.includes(pkg), `${pkg} is not listed`);
  await app.driver.executeScript("document.querySelector('.licenses details').open = true");
  await ui.screenshot('licenses-de');
  await ui.click('Zurück');
  await ui.sheetOpen('Einstellungen');
});

test('in English: the views speak English, and removing the wallet ends on the welcome screen', async () => {
  await ui.click('English');
  await ui.waitText(/Settings/);
  await ui.entry('Show recovery phrase');
  await ui.sheetOpen('Recovery phrase');
  await ui.waitText(/Make sure nobody is watching\./);
  await ui.screenshot('phrase-en');
  await ui.click('Back');
  await ui.sheetOpen('Settings');
  await ui.entry('Server');
  await ui.sheetOpen('Server');
  await ui.waitText(/on your home network also tcp:\/\/umbrel\.local:50001/);
  await ui.screenshot('server-en');
  await ui.click('Back');
  await ui.sheetOpen('Settings');
  await ui.entry('Currency');
  await ui.sheetOpen('Currency');
  await ui.screenshot('currency-en');
  await ui.click('Back');
  await ui.sheetOpen('Settings');

  await ui.entry('Remove wallet from this device');
  await ui.sheetOpen('Remove wallet');
  await ui.type('Password', NEW_PASSWORD);
  await ui.type('Type “remove” to confirm', 'entfernen');
  assert.equal(await ui.enabled('Remove wallet'), false);
  await ui.type('Type “remove” to confirm', ' Remove ');
  await ui.resize({ width: 400, height: 680 });
  await ui.screenshot('wipe-en-400');
  await ui.resize({ width: 520, height: 860 });
  await ui.click('Remove wallet');
  // Without a keyring on this test desktop the core also names the item it could not delete.
  await ui.waitText(/Create new wallet/, 20000);
  assert.equal((await app.invoke('status')).value.has_wallet, false);
  assert.equal(existsSync(join(app.dataDir, 'vault.json')), false);
});
