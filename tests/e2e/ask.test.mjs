// The command sheet and the help in the real window against the real core: Ctrl+K and "/" open
// the sheet, typed questions get answers computed from the wallet's data, a command switches the
// unit, and the help's search finds the Ledger guide, opened from the settings and the menu.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from './harness.mjs';
import { screens } from './screens.mjs';
import { startChainServer } from '../chain/index.mjs';

const PASSWORD = 'quiet harbour lantern 47 violet';

let server;
let app;
let ui;

before(async () => {
  server = await startChainServer({ initialBlocks: 101 });
  app = await launch({ LANGUAGE: 'de', LANG: 'de_DE.UTF-8' }, {
    settings: { auto_update: false, server: `http://127.0.0.1:${server.ports.esplora}` },
  });
  await app.ready();
  ui = screens(app);
  await ui.waitText(/Neue Wallet erstellen/);
  assert.equal((await app.invoke('generate_mnemonic', { words: 12 })).ok, true);
  assert.equal((await app.invoke('create_wallet', { password: PASSWORD, network: 'regtest', passphrase: '' })).ok, true);
  await app.driver.navigate().refresh();
  await app.ready();
  await app.driver.wait(() => app.driver.executeScript("return !!document.querySelector('.home')"), 20000);
  await ui.waitText(/gerade eben/);
});
after(async () => {
  await app?.close();
  await server?.close();
});

const sheetTitle = () => app.driver.executeScript("return document.querySelector('.sheet h2')?.textContent ?? null");
async function sheetOpen(title, ms = 5000) {
  await app.driver.wait(async () => (await sheetTitle()) === title, ms, `no sheet "${title}"`);
  await app.driver.wait(() => app.driver.executeScript(
    "return !document.getAnimations().some((a) => a.playState === 'running' && a.effect?.target?.closest?.('.sheet, .backdrop'))"), 5000);
}
// A menu entry by its label (the detail beside it says more).
async function entry(label) {
  const el = await app.driver.executeScript(
    `return [...document.querySelectorAll('.menu button.entry')].find((b) => b.firstElementChild?.textContent === arguments[0]) ?? null`,
    label);
  if (!el) throw new Error(`no entry "${label}" in:\n${await ui.rootText()}`);
  await el.click();
}
const resize = (width, height) => app.driver.manage().window().setRect({ width, height });
const newestReply = () => app.driver.executeScript(
  "return [...document.querySelectorAll('.ask-entry')].at(-1)?.querySelector('.ask-bubble:not(.me)')?.textContent ?? ''");
const entries = () => app.driver.executeScript("return document.querySelectorAll('.ask-entry').length");

// Types a question into the focused sheet's input and waits for its reply.
async function ask(question, pattern) {
  const before = await entries();
  const input = await app.driver.findElement({ css: '.ask-foot input' });
  await input.sendKeys(question, '\uE007');
  await app.driver.wait(async () => (await entries()) > before, 10000, `no reply to "${question}"`);
  const reply = (await newestReply()).replace(/\u00a0/g, ' ');
  assert.match(reply, pattern);
  return reply;
}
async function searchHelp(text) {
  const field = await app.driver.findElement({ css: '.sheet input[type=search]' });
  await field.sendKeys(text);
  await app.driver.wait(() => app.driver.executeScript(
    "return document.querySelectorAll('.sheet .menu button.entry').length < 10"), 5000, 'the search left every guide');
  return app.driver.executeScript(
    "return [...document.querySelectorAll('.sheet .menu button.entry')].map((b) => b.firstElementChild.textContent)");
}

test('Ctrl+K opens the command sheet, which answers from the wallet and runs commands', async () => {
  await app.driver.actions().keyDown('\uE009').sendKeys('k').keyUp('\uE009').perform();
  await sheetOpen('Tarnovell fragen');
  await ui.waitText(/Deine Fragen bleiben auf deinem Gerät\./);
  // The chain server starts with 101 blocks.
  await ask('Was ist der aktuelle Block?', /Aktueller Block: 101\./);
  await ask('Ist das echtes Geld oder Testgeld?', /Du bist im Testnetz \(regtest\)\./);
  await ask('Wie viel habe ich?', /Dieses Konto ist noch leer\./);
  await ask('Bin ich über Tor verbunden?', /Nein, Tor ist aus\.127\.0\.0\.1:\d+ sieht deshalb deine IP-Adresse/);
  const fees = await ask('Was kostet Senden gerade?', /Eine normale Zahlung kostet gerade:|Die Gebühren lassen sich gerade nicht abrufen/);
  if (fees.startsWith('Eine normale')) assert.match(fees, /Schnell ~10 Min\.[\d.,]+ sat\/vB/);
  await ask('send 50 euro', /Den Betrag lese ich lieber nicht falsch\./);
  await ask('btc', /Ab jetzt alles in BTC\./);
  await app.driver.wait(async () => (await app.invoke('status')).value.unit === 'btc', 5000, 'the unit was not stored');
  await resize(400, 680);
  await ui.screenshot('ask-de-400');
  // The input stays in view with the log scrolled.
  assert.equal(await app.driver.executeScript(
    "const r = document.querySelector('.ask-foot input').getBoundingClientRect(); return r.bottom <= innerHeight && r.top >= 0"), true);
  await resize(520, 860);
  await ui.screenshot('ask-de-520');
  await ask('sats', /Ab jetzt alles in sats\./);
  await ui.click('Schließen');
  await app.driver.wait(async () => (await sheetTitle()) === null, 5000, 'the sheet stays open');
  // "/" outside a text field opens it as well.
  await app.driver.actions().sendKeys('/').perform();
  await sheetOpen('Tarnovell fragen');
  assert.equal(await app.driver.executeScript("return document.querySelector('.ask-foot input').value"), '');
  await ui.click('Schließen');
  await app.driver.wait(async () => (await sheetTitle()) === null, 5000, 'the sheet stays open');
});

test('the help: opened from the settings and the menu, its search finds the Ledger guide', async () => {
  await ui.click('Einstellungen');
  await sheetOpen('Einstellungen');
  await entry('Hilfe & Anleitungen');
  await sheetOpen('Hilfe & Anleitungen');
  const found = await searchHelp('ledger');
  assert.ok(found.includes('Hardware-Wallet (Ledger)'), found.join(', '));
  assert.ok(!found.includes('Bitcoin senden'), found.join(', '));
  await resize(400, 680);
  await ui.screenshot('help-ledger-de-400');
  await entry('Hardware-Wallet (Ledger)');
  await sheetOpen('Hardware-Wallet (Ledger)');
  await ui.waitText(/udev-Regel/);
  await ui.screenshot('help-hardware-de-400');
  await resize(520, 860);
  await ui.click('Alle Anleitungen');
  await sheetOpen('Hilfe & Anleitungen');
  await ui.click('Schließen');

  await ui.click('Einstellungen');
  await sheetOpen('Einstellungen');
  await ui.click('English');
  await sheetOpen('Settings');
  await ui.click('Close');
  await app.activate('menu-help');
  await sheetOpen('Help & guides');
  const english = await searchHelp('LEDGER');
  assert.ok(english.includes('Hardware wallet (Ledger)'), english.join(', '));
  await ui.screenshot('help-ledger-en-520');
  await ui.click('Close');
  await app.activate('menu-ask');
  await sheetOpen('Ask Tarnovell');
  await ask('How much do I have?', /This account is still empty\./);
  await ui.screenshot('ask-en-520');
});
