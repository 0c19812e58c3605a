// Sending in the real window against the real core and the regtest chain server: a wallet funded
// by the server and synchronised, the send sheet filled in as a user does (recipient, amount in
// BTC, the economy fee), the review, the password and the held button; the transaction the server
// took into its mempool (its scripts checked there by bcoin) is read back with bitcoinjs-lib and
// must pay the recipient exactly the amount typed. Then the same sheet in English, left at the
// review, which drops the prepared transaction in the core; and a PSBT handed out by the core,
// pasted into the PSBT sheet, signed and sent from there.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { startWithWallet } from './wallet_start.mjs';
import { PASSWORD } from './harness.mjs';

const oracle = createRequire(new URL('../oracle/package.json', import.meta.url));
const bitcoinjs = await import(oracle.resolve('bitcoinjs-lib'));
const bitcoin = bitcoinjs.Transaction ? bitcoinjs : bitcoinjs.default;
const btc = await import(oracle.resolve('@scure/btc-signer'));
const { secp256k1 } = await import(oracle.resolve('@noble/curves/secp256k1.js'));
const REGTEST = { ...btc.TEST_NETWORK, bech32: 'bcrt' };

let started;
let server;
let app;
let ui;
let bridge;
let control;

before(async () => {
  started = await startWithWallet({ password: PASSWORD, funds: [150000, 90000] });
  ({ server, app, ui, bridge, control } = started);
  await ui.waitText(/Dein Stack in sats\s*240\.000/);
});

after(async () => {
  await started?.close();
});

// A regtest address of a key nobody here holds.
function strangerAddress() {
  return btc.p2wpkh(secp256k1.getPublicKey(secp256k1.utils.randomSecretKey()), REGTEST).address;
}

async function typeInto(css, text) {
  const el = await app.driver.findElement({ css });
  await el.clear();
  await el.sendKeys(text);
}

// The button whose text starts with `prefix` (the fee buttons carry their rate and time).
async function clickStarting(prefix) {
  const el = await app.driver.executeScript(
    "return [...document.querySelectorAll('button')].find((b) => b.textContent.startsWith(arguments[0])) || null", prefix);
  assert.ok(el, `no button starting "${prefix}"`);
  await el.click();
}

async function hold(ms = 1600) {
  const el = await app.driver.findElement({ css: '.hold' });
  await app.driver.wait(() => el.isEnabled(), 5000, 'the hold button stays disabled');
  await app.driver.actions().move({ origin: el }).press().pause(ms).release().perform();
}

async function shots(name) {
  await ui.screenshot(`${name}-dark`);
  await ui.setTheme('light');
  await ui.screenshot(`${name}-light`);
  await ui.setTheme('dark');
}

test('a send typed into the sheet reaches the mempool paying exactly what was typed', async () => {
  const to = strangerAddress();
  await ui.click('Senden');
  await ui.waitText(/Weiter zur Prüfung/);
  assert.equal(await ui.enabled('Weiter zur Prüfung'), false);
  await typeInto('#send-to', to);
  await ui.waitText(/Gültige Bitcoin-Adresse/);
  // The address is shown in groups of four for comparing.
  const shown = await app.driver.executeScript("return document.querySelector('.recipient-ok .address').textContent");
  assert.equal(shown.replace(/ /g, ''), to);
  // Typed in BTC with a decimal comma.
  await ui.click('sats');
  await typeInto('#send-amount', '0,00045');
  await ui.waitText(/Verfügbar: 240\.000 sats/);
  await ui.waitText(/Sparsam1,1 sat\/vB~1 Tag/);
  await clickStarting('Sparsam');
  await shots('send-de');

  await ui.click('Weiter zur Prüfung');
  await ui.waitText(/Du sendest/);
  const text = await ui.rootText();
  assert.match(text, /Erste Zahlung an diese Adresse\./);
  assert.match(text, /Betrag45\.000 sats/);
  assert.match(text, /1,1 sat\/vB, ca\. \d+ vB/);
  assert.equal(await ui.enabled('Halten zum Senden'), false);
  await ui.type('Passwort zum Signieren', 'not the password');
  await shots('review-de');
  await hold();
  await ui.waitText(/Falsches Passwort/);
  assert.deepEqual((await control('/status')).mempool, []);

  await ui.type('Passwort zum Signieren', PASSWORD);
  // Letting go early sends nothing: a negative check, so a fixed wait, past the moment the
  // button's 1.2 s would have fired.
  await hold(500);
  await new Promise((r) => setTimeout(r, 1000));
  assert.deepEqual((await control('/status')).mempool, []);
  await hold();
  await ui.waitText(/Die Transaktion ist im Netzwerk/, 30000);
  await ui.screenshot('sent-de-dark');

  const { mempool } = await control('/status');
  assert.equal(mempool.length, 1);
  assert.deepEqual(await paying(mempool[0], to), [45000]);
  // The sent view shows that transaction's id, shortened.
  const id = mempool[0];
  assert.match(await ui.rootText(), new RegExp(`${id.slice(0, 8)}…${id.slice(-8)}`));
  await ui.click('Fertig');
  await app.driver.wait(async () => !(await app.driver.executeScript("return document.querySelector('.sheet')")), 5000);
});

test('in English: a shortfall refused in the form, and the review left without a send keeps nothing prepared', async () => {
  await ui.click('Einstellungen');
  await ui.click('English');
  await ui.waitText(/Settings/);
  await ui.click('Close');
  await ui.click('Send');
  await ui.waitText(/Continue to review/);
  await typeInto('#send-to', strangerAddress());
  await ui.waitText(/Valid Bitcoin address/);
  // More than the wallet holds: the core's refusal, in English, and the form stays.
  await typeInto('#send-amount', '999999');
  await ui.click('Continue to review');
  await ui.waitText(/Not enough funds: \d+ sats short including fee/);
  assert.equal(await app.driver.executeScript("return document.getElementById('send-amount').value"), '999999');
  await ui.click('Max');
  await ui.waitText(/The fee is deducted from the amount\./);
  await clickStarting('Fast');
  await shots('send-en');
  await ui.click('Continue to review');
  await ui.waitText(/You're sending/);
  await ui.type('Password to sign', PASSWORD);
  // Everything to a new address is a large first payment: the hold waits for the tick.
  assert.equal(await ui.enabled('Hold to send'), false);
  await shots('review-en');
  await ui.click('Close');
  const left = await app.invoke('confirm_send', { password: PASSWORD, expectedAmount: 1, expectedFee: 1, expectedTxid: '00'.repeat(32) });
  assert.deepEqual(left, { ok: false, value: 'Keine Transaktion vorbereitet' });
});

async function paying(txid, address) {
  const hex = await (await fetch(`http://127.0.0.1:${server.ports.esplora}/tx/${txid}/hex`)).text();
  const tx = bitcoin.Transaction.fromHex(hex);
  assert.equal(tx.getId(), txid);
  const script = Buffer.from(btc.OutScript.encode(btc.Address(REGTEST).decode(address))).toString('hex');
  return tx.outs.filter((o) => Buffer.from(o.script).toString('hex') === script).map((o) => Number(o.value));
}

test('a PSBT handed out earlier, pasted into the PSBT sheet, is signed and sent', async () => {
  const to = strangerAddress();
  const prepared = await bridge('prepare_send', { recipients: [{ address: to, amount: 30000 }], feeRate: 2, coins: null, path: null });
  const psbt = await bridge('pending_psbt');
  await bridge('cancel_send');
  const before = (await control('/status')).mempool;

  await ui.click('Settings');
  await clickStarting('Open PSBT');
  await ui.waitText(/For transactions prepared by a cosigner/);
  await typeInto('#psbt-text', psbt);
  await ui.screenshot('psbt-en-dark');
  await ui.click('Review');
  await ui.waitText(/You're sending/);
  assert.match(await ui.rootText(), /Amount30,000 sats/);
  await ui.type('Password to sign', PASSWORD);
  await hold();
  await ui.waitText(/The transaction is on the network/, 30000);

  const added = (await control('/status')).mempool.filter((id) => !before.includes(id));
  assert.deepEqual(added, [prepared.txid]);
  assert.deepEqual(await paying(prepared.txid, to), [30000]);
  await ui.click('Done');
});
