// A new user in the real window against the real core: creating a wallet (the words, the check,
// the password's rating), locking and unlocking in German and English, the settings sheet with a
// message signed and checked in it, and the page's own idle lock on a moved clock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { By, Key } from 'selenium-webdriver';
import { launch, PASSWORD } from './harness.mjs';
import { bip39, english, keysOf, screens } from './screens.mjs';

const bitcoinMessage = createRequire(new URL('../oracle/package.json', import.meta.url))('bitcoinjs-message');

let app;
let ui;
before(async () => {
  // A German desktop; no update check, so nothing leaves the machine.
  app = await launch({ LANGUAGE: 'de', LANG: 'de_DE.UTF-8' }, { settings: { auto_update: false } });
  await app.ready();
  ui = screens(app);
});
const isHome = async () => !!(await app.driver.executeScript("return document.querySelector('.home')"));
after(async () => app && app.close());

function mainDescriptor() {
  return execFileSync('sqlite3', [join(app.dataDir, 'wallet-signet.sqlite'), 'SELECT descriptor FROM wdb_wallet'])
    .toString().trim();
}

// The size of the first icon an X window carries (_NET_WM_ICON), as "WxH", or '' for none; the
// window named by its title or, for a title xprop cannot match (not Latin-1), by its id.
function windowIcon(name, id = null) {
  const which = id ? ['-id', id] : ['-name', name];
  const out = execFileSync('xprop', [...which, '-len', '8', '_NET_WM_ICON'], { env: app.env }).toString();
  const m = out.match(/Icon \((\d+) x (\d+)\)/);
  return m ? `${m[1]}x${m[2]}` : '';
}

// Opens the About dialog from the menu; its X window, saved as a picture among the screenshots.
async function aboutWindow(shot) {
  await app.activate('std-about');
  let about = null;
  await app.driver.wait(() => {
    const list = execFileSync('xdotool', ['search', '--onlyvisible', '--name', 'Tarnovell'], { env: app.env })
      .toString().trim().split('\n');
    about = list.map((id) => ({ id, name: execFileSync('xdotool', ['getwindowname', id], { env: app.env }).toString().trim() }))
      .find((w) => w.name !== 'Tarnovell');
    return !!about;
  }, 10000);
  const dir = process.env.TARNOVELL_E2E_ARTIFACTS;
  if (dir) {
    mkdirSync(dir, { recursive: true });
    app.windowShot(join(dir, `${shot}.png`), ['-id', about.id]);
  }
  return about;
}

test('the window and its About dialog carry the application icon', async () => {
  assert.equal(windowIcon('Tarnovell'), '256x256');
  // The dialog's title is the menu item's, in the window's language.
  const about = await aboutWindow('about-de');
  assert.equal(about.name, 'Über Tarnovell');
  assert.equal(windowIcon(about.name, about.id), '256x256');
  // Closed as a user does, with the dialog focused (there is no window manager to give it focus),
  // so that it does not stand over the window in the screenshots that follow.
  execFileSync('xdotool', ['windowfocus', '--sync', about.id], { env: app.env });
  await app.keys(['Escape']);
  await app.driver.wait(() => execFileSync('xdotool', ['search', '--onlyvisible', '--name', 'Tarnovell'], { env: app.env })
    .toString().trim().split('\n').length === 1, 10000, 'the About dialog stays open');
});

let words;

test('a new wallet: words shown once revealed, a three-word check, a rated password', async () => {
  await ui.waitText(/Neue Wallet erstellen/);
  await ui.screenshot('welcome-de-dark');
  await ui.setTheme('light');
  await ui.screenshot('welcome-de-light');
  await ui.setTheme('dark');
  await ui.click('Neue Wallet erstellen');

  await ui.waitText(/Länge der Recovery-Phrase/);
  await ui.click('SignetTestgeld');
  await ui.click('Recovery-Phrase erzeugen');

  await ui.waitText(/Schreib sie auf Papier/);
  assert.equal(await app.driver.executeScript("return !!document.querySelector('.veil.hidden')"), true);
  assert.equal(await ui.enabled('Ich habe sie aufgeschrieben'), false);
  await ui.screenshot('create-words-hidden-de');
  // On a loaded machine the driver's press and release have been seen to land on the button and
  // beside it, so the page saw no click: pressed again until the veil lifts.
  await app.driver.wait(async () => {
    if (!(await app.driver.executeScript("return !!document.querySelector('.veil.hidden')"))) return true;
    await ui.click('Aufdecken');
    return false;
  }, 20000, 'the words stay veiled');
  words = await app.driver.executeScript(
    "return [...document.querySelectorAll('.words .word')].map((li) => li.lastChild.textContent)");
  assert.equal(words.length, 12);
  assert.ok(bip39.validateMnemonic(words.join(' '), english), words.join(' '));
  await ui.screenshot('create-words-de');
  await ui.click('Ich habe sie aufgeschrieben');

  // Three questions; a wrong answer marks its button and says so in words.
  for (let q = 0; q < 3; q++) {
    await ui.waitText(/Welches ist Wort Nr\. \d+\?/);
    const n = Number((await ui.rootText()).match(/Welches ist Wort Nr\. (\d+)\?/)[1]);
    const options = await app.driver.executeScript(
      "return [...document.querySelectorAll('.quiz-opts button')].map((b) => b.textContent)");
    assert.equal(options.length, 6);
    assert.deepEqual([...options].sort(), options);
    assert.ok(options.includes(words[n - 1]));
    if (q === 0) {
      const wrong = options.find((w) => w !== words[n - 1]);
      await ui.click(wrong);
      assert.equal(await (await ui.button(wrong)).getAttribute('class'), 'wrong');
      await ui.waitText(new RegExp(`„${wrong}“ ist nicht Wort Nr\\. ${n}\\.`));
      assert.match(await ui.rootText(), new RegExp(`Welches ist Wort Nr\\. ${n}\\?`));
    }
    await ui.click(words[n - 1]);
  }

  await ui.waitText(/Passwort festlegen/);
  const submit = () => ui.enabled('Wallet erstellen');
  const verdict = () => app.driver.executeScript("return document.querySelector('.verdict').textContent");
  await ui.type('Passwort', 'kurz123abcd');
  await ui.type('Passwort wiederholen', 'kurz123abcd');
  await app.driver.wait(async () => (await verdict()) === 'Noch zu kurz: mindestens 12 Zeichen.', 5000);
  assert.equal(await submit(), false);
  await ui.type('Passwort', 'tarnovellbitcoin');
  await app.driver.wait(async () => (await verdict()).startsWith('Zu leicht zu erraten.'), 5000);
  await ui.type('Passwort', PASSWORD);
  await app.driver.wait(async () => (await verdict()) === 'Stark genug.', 5000);
  await ui.waitText(/Die Passwörter stimmen nicht überein/);
  assert.equal(await submit(), false);
  await ui.type('Passwort wiederholen', PASSWORD);
  await app.driver.wait(submit, 5000);
  await ui.screenshot('create-password-de');
  await ui.click('Wallet erstellen');

  await app.driver.wait(isHome, 20000);
  const s = await app.invoke('status');
  assert.deepEqual([s.value.has_wallet, s.value.unlocked, s.value.network], [true, true, 'signet']);
  // The core keeps exactly the words the screen showed.
  const want = keysOf(words);
  assert.match(mainDescriptor(), new RegExp(`^wpkh\\(\\[${want.fingerprint}/84'/1'/0'\\]${want.xpub}/0/\\*\\)`));
});

test('lock and unlock: a wrong password in German, and in English after switching', async () => {
  await ui.click('Sperren');
  await ui.waitText(/Entsperren/);
  assert.equal(await ui.enabled('Entsperren'), false);
  await ui.screenshot('unlock-de-dark');
  await ui.setTheme('light');
  await ui.screenshot('unlock-de-light');
  await ui.setTheme('dark');
  await ui.type('Passwort zum Entsperren', 'not the password');
  await ui.click('Entsperren');
  await ui.waitText(/Falsches Passwort/);
  // The typed password stays for correction.
  assert.equal(await app.driver.executeScript("return document.getElementById('password').value"), 'not the password');
  await ui.screenshot('unlock-wrong-de');
  await ui.type('Passwort zum Entsperren', PASSWORD);
  await ui.click('Entsperren');
  await app.driver.wait(isHome, 15000);

  await ui.click('Einstellungen');
  await ui.click('English');
  await ui.waitText(/Settings/);
  await ui.click('Close');
  await ui.click('Lock');
  await ui.waitText(/Unlock/);
  await ui.setTheme('light');
  await ui.screenshot('unlock-en-light');
  await ui.setTheme('dark');
  await ui.screenshot('unlock-en-dark');
  await ui.setTheme('light');
  await ui.type('Password to unlock', 'still not it');
  await ui.click('Unlock');
  await ui.waitText(/Wrong password/);
  await ui.screenshot('unlock-wrong-en-light');
  await ui.setTheme('dark');
  await ui.type('Password to unlock', PASSWORD);
  await ui.click('Unlock');
  await app.driver.wait(isHome, 15000);
  assert.equal((await app.invoke('status')).value.language, 'en');
  assert.equal(await app.driver.executeScript('return document.documentElement.lang'), 'en');
  // The About dialog follows the switch on a German desktop.
  assert.equal((await aboutWindow('about-en')).name, 'About Tarnovell');
  await app.keys(['Escape']);
});

test('the settings sheet shows its groups and opens a view and closes again', async () => {
  const english = (await app.driver.executeScript('return document.documentElement.lang')) === 'en';
  await ui.click(english ? 'Settings' : 'Einstellungen');
  await ui.click('Deutsch');
  await ui.waitText(/Einstellungen/);
  const groups = () => app.driver.executeScript(
    "return [...document.querySelectorAll('.menu-group')].map((g) => g.textContent)");
  assert.deepEqual(await groups(), ['Konto: Hauptkonto', 'Darstellung', 'Desktop', 'Privatsphäre', 'Sicherheit']);
  await ui.screenshot('settings-de');
  const shown = await ui.rootText();
  for (const entry of ['Hilfe & Anleitungen', 'Umbenennen', 'Sprache', 'Einheit', 'Design', 'Block-Anzeige',
    'Symbol im Infobereich', 'Über Tor verbinden', 'Server', 'Währung', 'Recovery-Phrase anzeigen',
    'Passwort ändern', 'Netzwerk', 'Fingerprint', 'Version', 'Lizenzen', 'Wallet von diesem Gerät entfernen']) {
    assert.ok(shown.includes(entry), entry);
  }
  // The server in use is the network's default; the currency the default one.
  assert.match(shown, /Server\s*mempool\.space/);
  assert.match(shown, /Währung\s*EUR/);

  // A switch goes through the core and comes back with the new status.
  const tray = () => app.driver.executeScript(
    "return [...document.querySelectorAll('[role=switch]')].find((b) => b.textContent.startsWith('Symbol im Infobereich')).getAttribute('aria-checked')");
  assert.equal(await tray(), 'false');
  await ui.click('Symbol im InfobereichAus');
  await app.driver.wait(async () => (await tray()) === 'true', 5000);
  assert.equal((await app.invoke('status')).value.mac.tray, true);
  await ui.click('Block-AnzeigeEin');
  await ui.waitText(/Block-AnzeigeAus/, 5000);
  assert.equal((await app.invoke('status')).value.show_blocks, false);

  await ui.click('English');
  await ui.waitText(/Settings/);
  assert.deepEqual(await groups(), ['Account: Main account', 'Display', 'Desktop', 'Privacy', 'Security']);
  // The main account's default name is shown in the page's language.
  assert.match(await ui.rootText(), /RenameMain account/);
  await ui.screenshot('settings-en');
  await ui.click('Change password');
  await app.driver.wait(async () =>
    (await app.driver.executeScript("return document.querySelector('.sheet h2').textContent")) === 'Change password', 5000);
  await ui.click('Back');
  await ui.waitText(/Display/);

  // A message signed with the wallet's own address, checked by an independent verifier and then
  // by the review mode.
  await ui.click('Sign / verify messageProve an address is yours');
  await ui.click('Mine');
  const field = (id) => app.driver.findElement(By.id(id));
  await app.driver.wait(async () => (await (await field('msg-address')).getAttribute('value')) !== '', 5000);
  const address = await (await field('msg-address')).getAttribute('value');
  const message = 'Tarnovell, signiert im Fenster';
  await (await field('msg-text')).sendKeys(message);
  await (await ui.type('Password to sign', PASSWORD)).sendKeys(Key.ENTER);
  await ui.waitText(/Copy signature/);
  const signature = await app.driver.executeScript("return document.querySelector('.message-view .descriptor').textContent");
  assert.ok(bitcoinMessage.verify(message, address, signature), signature);
  await ui.screenshot('message-signed-en');
  await ui.click('Review');
  await (await field('msg-signature')).sendKeys(signature);
  await (await app.driver.findElement(By.css('.message-view button[type="submit"]'))).click();
  await ui.waitText(/Valid: the message was signed with this address\./);
  await ui.click('Back');
  await ui.waitText(/Display/);
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  await app.driver.wait(async () => !(await app.driver.executeScript("return document.querySelector('.sheet')")), 5000);
});

test('five minutes without input lock the home screen; input every four minutes does not', async () => {
  await ui.advanceClock(240_000);
  await app.driver.actions().sendKeys('a').perform();
  await ui.advanceClock(240_000);
  // A negative check: the home screen stays a moment after the page looked at the clock.
  await new Promise((r) => setTimeout(r, 300));
  assert.ok(await isHome());
  await ui.advanceClock(61_000);
  await ui.waitText(/Passwort zum Entsperren|Password to unlock/);
  assert.equal((await app.invoke('status')).value.unlocked, false);
});
