// The accounts, the held send button at small window sizes, the fee bump and the blocks sheet in
// the real window against the real core and the regtest chain server. The held button must stay
// a full-sized button inside the window at 400×680 and 520×860 with the longest review there is
// (a first payment of a quarter of the balance or more); a 1 sat/vB send is replaced from its
// transaction sheet, and the chain server's mempool (bcoin checks every transaction there) must
// hold the replacement and not the original. The accounts sheet adds a standard account and
// switches back from a narrow window; renaming shows in the pill; the backup view's descriptor,
// derived by @bitcoinerlab/descriptors, gives the account's first address.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { Key } from 'selenium-webdriver';
import { walletForTests } from './wallet_start.mjs';
import { PASSWORD } from './harness.mjs';

const oracle = createRequire(new URL('../oracle/package.json', import.meta.url));
const btc = await import(oracle.resolve('@scure/btc-signer'));
const { secp256k1 } = await import(oracle.resolve('@noble/curves/secp256k1.js'));
const descOracle = createRequire(new URL('../oracle-descriptors/package.json', import.meta.url));
const desc = await import(descOracle.resolve('@bitcoinerlab/descriptors'));
const ecc = await import(descOracle.resolve('@bitcoinerlab/secp256k1'));
const { Output } = desc.DescriptorsFactory(ecc);
const { HDKey } = await import(oracle.resolve('@scure/bip32'));
const REGTEST = { ...btc.TEST_NETWORK, bech32: 'bcrt' };

const SIZES = [{ width: 520, height: 860 }, { width: 400, height: 680 }];

let server;
let app;
let ui;
let bridge;
let control;

walletForTests({ password: PASSWORD, funds: [150000, 90000] }, async (started) => {
  ({ server, app, ui, bridge, control } = started);
  await ui.waitText(/Dein Stack in sats\s*240\.000/);
});

// A cosigner's account key (m/48'/1'/0'/2') of a made-up seed.
function cosignerAccount(fill) {
  return HDKey.fromMasterSeed(new Uint8Array(32).fill(fill), { private: 0x04358394, public: 0x043587cf })
    .derive("m/48'/1'/0'/2'");
}

// That key as people exchange it, "[fingerprint/48'/1'/0'/2']tpub…".
function cosignerKey(fill) {
  const master = HDKey.fromMasterSeed(new Uint8Array(32).fill(fill), { private: 0x04358394, public: 0x043587cf });
  const fp = master.fingerprint.toString(16).padStart(8, '0');
  return `[${fp}/48'/1'/0'/2']${cosignerAccount(fill).publicExtendedKey}`;
}

function strangerAddress() {
  return btc.p2wpkh(secp256k1.getPublicKey(secp256k1.utils.randomSecretKey()), REGTEST).address;
}

async function typeInto(css, text) {
  const el = await app.driver.findElement({ css });
  await el.clear();
  await el.sendKeys(text);
}

// Through the buttons' click path: once the button stands still, as an entry of a sheet that
// still arrives moves under the pointer.
async function clickStarting(prefix) {
  await ui.clickFound(async () => {
    const el = await app.driver.executeScript(
      "return [...document.querySelectorAll('button')].find((b) => b.textContent.startsWith(arguments[0])) || null", prefix);
    assert.ok(el, `no button starting "${prefix}"`);
    return el;
  }, `the button starting "${prefix}"`);
}

// The hold button scrolled into view: its box, in CSS pixels, and the viewport's.
async function holdBox() {
  return app.driver.executeScript(`
    const b = document.querySelector('.sheet .hold');
    b.scrollIntoView({ block: 'nearest' });
    const r = b.getBoundingClientRect();
    const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return { height: r.height, top: r.top, bottom: r.bottom, vh: window.innerHeight, vw: window.innerWidth,
             left: r.left, right: r.right, hit: !!top && b.contains(top),
             over: top && !b.contains(top) ? top.outerHTML.slice(0, 160) : null };`);
}

function assertReachable(box, what) {
  assert.ok(box.height >= 44, `${what}: the button is ${box.height} px high`);
  assert.ok(box.top >= 0 && box.bottom <= box.vh && box.left >= 0 && box.right <= box.vw, `${what}: ${JSON.stringify(box)}`);
  assert.ok(box.hit, `${what}: the button is covered by ${box.over}`);
}

async function hold(ms = 1600) {
  const el = await app.driver.findElement({ css: '.sheet .hold' });
  await app.driver.wait(() => el.isEnabled(), 5000, 'the hold button stays disabled');
  await app.driver.actions().move({ origin: el }).press().pause(ms).release().perform();
}

async function shots(name) {
  await ui.screenshot(`${name}-dark`);
  await ui.setTheme('light');
  await ui.screenshot(`${name}-light`);
  await ui.setTheme('dark');
}

// The compose step filled in: a first payment of more than a quarter of the balance at 1 sat/vB.
async function composeLargeFirstPayment(to) {
  await ui.click('Senden');
  await ui.sheetOpen('Senden');
  await typeInto('#send-to', to);
  await ui.waitText(/Gültige Bitcoin-Adresse/);
  await typeInto('#send-amount', '100000');
  await typeInto('.custom-fee', '1');
  await ui.click('Weiter zur Prüfung');
  await ui.sheetOpen('Prüfen');
  await ui.waitText(/Erste Zahlung an diese Adresse, und es geht um viel Geld/);
  await ui.type('Passwort zum Signieren', PASSWORD);
  await app.driver.executeScript("document.querySelector('.sheet .check input').click()");
}

let sent;

test('the held button stays whole and in reach at 520×860 and 400×680 with the longest review; held, it sends', async () => {
  const to = strangerAddress();
  for (const size of SIZES) {
    await ui.resize(size);
    await composeLargeFirstPayment(to);
    assertReachable(await holdBox(), `${size.width}×${size.height}`);
    await ui.screenshot(`review-${size.width}x${size.height}-de-dark`);
    if (size.width === 400) break;
    await ui.click('Schließen');
    await ui.sheetClosed();
  }
  assert.deepEqual((await control('/status')).mempool, []);
  await hold();
  await ui.waitText(/Die Transaktion ist im Netzwerk/, 30000);
  const { mempool } = await control('/status');
  assert.equal(mempool.length, 1);
  sent = mempool[0];
  await ui.click('Fertig');
  await ui.sheetClosed();
});

test('a 1 sat/vB send is replaced from its transaction sheet: the mempool holds the replacement alone', async () => {
  const original = await (await fetch(`http://127.0.0.1:${server.ports.esplora}/tx/${sent}`)).json();
  await app.driver.wait(async () => (await app.driver.executeScript(
    "return document.querySelectorAll('.tx-list .tx').length")) === 3, 15000, 'the send is not listed');
  await app.driver.executeScript("document.querySelector('.tx-list .tx').click()");
  await ui.sheetOpen('Gesendet');
  await ui.waitText(/Hängt fest\?/);
  await ui.click('Beschleunigen');
  await ui.sheetOpen('Beschleunigen');
  await ui.waitText(/Aktuell 1,0 sat\/vB/);
  await typeInto('.custom-fee', '1');
  await ui.waitText(/Wähle eine höhere Gebühr als die aktuelle/);
  assert.equal(await ui.enabled('Weiter zur Prüfung'), false);
  await typeInto('.custom-fee', '4');
  await shots('bump-de');
  await ui.click('Weiter zur Prüfung');
  await ui.waitText(/Halten zum Ersetzen/);
  await ui.type('Passwort zum Signieren', PASSWORD);
  assertReachable(await holdBox(), 'bump review at 400×680');
  await hold();
  await ui.waitText(/Gebühr erhöht/, 30000);
  await ui.screenshot('bumped-de-dark');

  const { mempool } = await control('/status');
  assert.equal(mempool.length, 1);
  assert.notEqual(mempool[0], sent);
  const replacement = await (await fetch(`http://127.0.0.1:${server.ports.esplora}/tx/${mempool[0]}`)).json();
  // The same coins, a higher fee.
  const spent = (t) => t.vin.map((i) => `${i.txid}:${i.vout}`).sort();
  assert.deepEqual(spent(replacement), spent(original));
  assert.ok(replacement.fee > original.fee, `${replacement.fee} ≤ ${original.fee}`);
  await ui.click('Fertig');
  await ui.sheetClosed();
  // The row of the replacement shows its own fee.
  await app.driver.wait(async () => {
    await app.driver.executeScript("document.querySelector('.tx-list .tx').click()");
    await ui.sheetOpen('Gesendet');
    const fee = await app.driver.executeScript(
      "return [...document.querySelectorAll('.receipt > div')].find((d) => d.querySelector('dt').textContent === 'Netzwerkgebühr')?.querySelector('dd').textContent ?? ''");
    const shown = fee.startsWith(`${new Intl.NumberFormat('de-DE').format(replacement.fee)} sats`);
    await ui.click('Schließen');
    await ui.sheetClosed();
    return shown;
  }, 30000, 'the row does not show the new fee');
});

test('at 400×680 a standard account is added from the pill, switched back from, renamed and backed up', async () => {
  await ui.resize({ width: 400, height: 680 });
  await ui.click('Konto wechseln');
  await ui.sheetOpen('Konten');
  await ui.waitText(/Hauptkonto/);
  await shots('accounts-de');
  await ui.click('+ Konto hinzufügen');
  await ui.sheetOpen('Konto hinzufügen');
  await shots('accounts-add-de');
  await clickStarting('Weiteres Konto');
  await ui.sheetOpen('Weiteres Konto');
  assert.equal(await app.driver.executeScript("return document.getElementById('account-name').value"), 'Konto 2');
  await typeInto('#account-name', 'Reise');
  await ui.type('Passwort zum Bestätigen', PASSWORD);
  await shots('accounts-standard-de');
  await ui.click('Konto anlegen');
  await ui.sheetClosed();
  const list = await bridge('list_accounts');
  const made = list.accounts.find((a) => a.name === 'Reise');
  assert.equal(made?.kind.type, 'standard');

  // Into the new account and back to the main account, from the narrow window's pill.
  const pill = () => app.driver.executeScript("return document.querySelector('.acct-pill').textContent");
  if ((await pill()) !== 'Reise') {
    await ui.click('Konto wechseln');
    await ui.sheetOpen('Konten');
    await clickStarting('Reise');
  }
  await app.driver.wait(async () => (await pill()) === 'Reise', 10000);
  await ui.click('Konto wechseln');
  await ui.sheetOpen('Konten');
  await clickStarting('Hauptkonto');
  await app.driver.wait(async () => (await pill()) === 'Hauptkonto', 10000);
  assert.equal((await bridge('wallet_view')).account.id, 'main');
  await ui.click('Konto wechseln');
  await ui.sheetOpen('Konten');
  await clickStarting('Reise');
  await app.driver.wait(async () => (await pill()) === 'Reise', 10000);

  // Rename through the settings.
  await ui.click('Einstellungen');
  await ui.sheetOpen('Einstellungen');
  await clickStarting('Umbenennen');
  await ui.sheetOpen('Konto umbenennen');
  await typeInto('#rename-name', 'Reisekasse');
  await shots('rename-de');
  await ui.click('Speichern');
  await ui.sheetClosed();
  await app.driver.wait(async () => (await pill()) === 'Reisekasse', 10000);
  assert.ok((await bridge('list_accounts')).accounts.some((a) => a.id === made.id && a.name === 'Reisekasse'));

  // The backup's descriptor gives the account's first receive address, by the oracle.
  await ui.click('Einstellungen');
  await ui.sheetOpen('Einstellungen');
  await clickStarting('Konto-Backup und Descriptor');
  await ui.sheetOpen('Konto-Backup');
  const shown = await app.driver.executeScript("return document.querySelector('.backup-descriptor').textContent");
  await shots('backup-de');
  const first = (await bridge('receive', { fresh: false, amount: null, label: null })).address;
  // The receive branch alone, without the checksum of the two-branch form.
  const receiving = shown.split('#')[0].replace(/<(\d+);(\d+)>/g, '$1');
  assert.equal(new Output({ descriptor: receiving, index: 0, network: desc.networks.regtest }).getAddress(), first);
  // Escape goes back to the settings menu, and from there closes the sheet.
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  await ui.sheetOpen('Einstellungen');
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  await ui.sheetClosed();
});

test('the key view, the blocks sheet and hiding the strip; a wide window adds accounts from its side column', async () => {
  await ui.click('Konto wechseln');
  await ui.sheetOpen('Konten');
  await ui.click('+ Konto hinzufügen');
  await clickStarting('Dein Tarnovell-Schlüssel');
  await ui.sheetOpen('Dein Tarnovell-Schlüssel');
  const { cosigner_key: key, cosigner_code: code } = await bridge('list_accounts');
  const text = await ui.rootText();
  assert.ok(text.includes(key) && text.includes(code));
  await shots('accounts-key-de');
  await ui.click('Schließen');
  await ui.sheetClosed();

  await app.driver.wait(() => app.driver.executeScript("return !!document.querySelector('button.chain .tile')"), 20000);
  await ui.click('Die letzten Bitcoin-Blöcke, Erklärung öffnen');
  await ui.sheetOpen('Die Blockchain, live');
  await ui.waitText(/Block \d/);
  await ui.click('Und Block 0?');
  await ui.waitText(/Chancellor on brink of second bailout for banks/);
  await shots('blocks-de');
  await ui.click('Block-Anzeige ausblenden');
  await ui.sheetClosed();
  await app.driver.wait(async () => (await bridge('status')).show_blocks === false, 5000);
  await app.driver.wait(() => app.driver.executeScript("return !document.querySelector('.chain .tile')"), 10000);

  await ui.resize({ width: 1000, height: 860 });
  await app.driver.wait(() => app.driver.executeScript("return !!document.querySelector('.side-add')"), 10000);
  await app.driver.executeScript("document.querySelector('.side-add').click()");
  await ui.sheetOpen('Konten');
  await shots('accounts-wide-de');
  await ui.click('Schließen');
  await ui.sheetClosed();
  await ui.resize({ width: 520, height: 860 });
});

test('in English the accounts sheet and the fee step read in English', async () => {
  await ui.click('Einstellungen');
  // A click while the sheet still slides in lands beside the button it aimed at.
  await ui.sheetOpen('Einstellungen');
  await ui.click('English');
  await ui.waitText(/Settings/);
  await ui.click('Close');
  await ui.sheetClosed();
  await ui.click('Switch account');
  await ui.sheetOpen('Accounts');
  await ui.click('+ Add account');
  await ui.sheetOpen('Add account');
  await ui.waitText(/from your recovery words/);
  await shots('accounts-add-en');
  await clickStarting('Another account');
  await ui.sheetOpen('Another account');
  assert.equal(await app.driver.executeScript("return document.getElementById('account-name').value"), 'Account 3');
  await shots('accounts-standard-en');
  await ui.click('Close');
  await ui.sheetClosed();
  await ui.click('Settings');
  await ui.sheetOpen('Settings');
  await clickStarting('Account backup and descriptor');
  await ui.sheetOpen('Account backup');
  await ui.waitText(/Recovery needs this descriptor AND the recovery phrase/);
  await shots('backup-en');
  await ui.click('Close');
  await ui.sheetClosed();
});

test('a 2-of-3 multisig and an inheritance are made through their forms; renewing sends the whole balance to the account itself', async () => {
  const [k2, k3, heir] = [cosignerKey(2), cosignerKey(3), cosignerKey(4)];
  await ui.click('Switch account');
  await ui.sheetOpen('Accounts');
  await ui.waitText(/\+ Add account/);
  await ui.click('+ Add account');
  await ui.sheetOpen('Add account');
  await clickStarting('Multisig vault');
  await ui.sheetOpen('Multisig vault');
  await typeInto('#cosigner-key-2', k2);
  await typeInto('#cosigner-key-3', k3);
  // Each key's check code is shown under it once typing has stopped; the tick is asked for.
  await app.driver.wait(() => app.driver.executeScript("return document.querySelectorAll('.key-codes').length === 2"), 5000);
  const codes = await app.driver.executeScript("return [...document.querySelectorAll('.key-codes b')].map((b) => b.textContent)");
  const expected = [(await bridge('key_codes', { input: k2 }))[0].code, (await bridge('key_codes', { input: k3 }))[0].code];
  assert.deepEqual(codes, expected);
  await ui.click('2 of 3');
  await ui.type('Password to confirm', PASSWORD);
  assert.equal(await ui.enabled('Create vault'), false);
  await app.driver.executeScript("document.querySelector('.sheet .check input').click()");
  await shots('multisig-en');
  await ui.click('Create vault');
  await ui.sheetClosed();
  const multisig = (await bridge('list_accounts')).accounts.find((a) => a.kind.type === 'multisig');
  assert.deepEqual([multisig?.kind.threshold, multisig?.kind.total], [2, 3]);

  await ui.click('Switch account');
  await ui.sheetOpen('Accounts');
  await ui.click('+ Add account');
  await ui.sheetOpen('Add account');
  await clickStarting('Set up inheritance');
  await ui.sheetOpen('Set up inheritance');
  await typeInto('#heir-key', heir);
  // The key's check code arrives under it a moment after typing stops and moves the timelock's
  // buttons down: a click aimed before it lands beside them.
  await app.driver.wait(() => app.driver.executeScript("return document.querySelector('#heir-key').closest('.field').querySelector('.key-codes') !== null"), 5000);
  await ui.click('6 months');
  await ui.waitText(/If the coins don't move for 6 months/);
  await ui.type('Password to confirm', PASSWORD);
  await app.driver.executeScript("document.querySelector('.sheet .check input').click()");
  await shots('inheritance-en');
  await ui.click('Create inheritance');
  await ui.sheetClosed();
  const inheritance = (await bridge('list_accounts')).accounts.find((a) => a.kind.type === 'inheritance');
  assert.equal(inheritance?.kind.blocks, 26280);

  // Funded and confirmed, the owner's card counts down and offers renewal.
  const pill = () => app.driver.executeScript("return document.querySelector('.acct-pill').textContent");
  if ((await pill()) !== inheritance.name) {
    await ui.click('Switch account');
    await ui.sheetOpen('Accounts');
    await clickStarting(inheritance.name);
    await app.driver.wait(async () => (await pill()) === inheritance.name, 10000);
  }
  const address = (await bridge('receive', { fresh: false, amount: null, label: null })).address;
  await control('/fund', { address, amount: 50000, confirm: true });
  await control('/mine', { blocks: 2 });
  await ui.refreshUntil(() => app.driver.executeScript(
    "return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Renew')"), 'Refresh');
  const before = (await bridge('wallet_view')).timelock;
  assert.ok(before.blocks_left < 26280, JSON.stringify(before));
  await shots('inheritance-card-en');
  await ui.click('Renew');
  await ui.sheetOpen('Renew timelock');
  assert.equal(await app.driver.executeScript("return document.querySelector('.max-btn').getAttribute('aria-pressed')"), 'true');
  await clickStarting('Fast');
  await ui.click('Continue to review');
  await ui.waitText(/You're sending/);
  await ui.type('Password to sign', PASSWORD);
  // Everything to an address never paid before asks for the second-way tick, also for our own.
  await app.driver.executeScript("document.querySelector('.sheet .check input')?.click()");
  assertReachable(await holdBox(), 'renewal review');
  await hold();
  await ui.waitText(/The transaction is on the network/, 30000);
  const { mempool } = await control('/status');
  assert.equal(mempool.length, 1);
  const tx = await (await fetch(`http://127.0.0.1:${server.ports.esplora}/tx/${mempool[0]}`)).json();
  // One output, to an address of the account itself, labelled as the renewal.
  assert.equal(tx.vout.length, 1);
  const labels = await bridge('export_labels');
  assert.match(labels, new RegExp(`"ref":"${tx.vout[0].scriptpubkey_address}".*Timelock renewal|Timelock renewal.*"ref":"${tx.vout[0].scriptpubkey_address}"`));
  await ui.click('Done');
  await ui.sheetClosed();
  // Mined, the heir's period starts again from the renewal's block.
  await control('/mine', { blocks: 1 });
  await app.driver.wait(async () => {
    const v = await bridge('sync', { background: false, account: null });
    return v.timelock.blocks_left === 26280 - 1 || v.timelock.blocks_left === 26280;
  }, 30000, 'the period did not start again');
});

test('the 2-of-3 multisig sends from the window to a PSBT, co-signed outside and dropped back in, then broadcast', async () => {
  const multisig = (await bridge('list_accounts')).accounts.find((a) => a.kind.type === 'multisig');
  const pill = () => app.driver.executeScript("return document.querySelector('.acct-pill').textContent");
  await ui.click('Switch account');
  await ui.sheetOpen('Accounts');
  await ui.waitText(/\+ Add account/);
  await app.driver.executeScript(
    "[...document.querySelectorAll('.account-entry')].find((b) => b.querySelector('.account-who b').textContent === arguments[0]).click()",
    multisig.name);
  await app.driver.wait(async () => (await pill()) === multisig.name, 10000);
  const address = (await bridge('receive', { fresh: false, amount: null, label: null })).address;
  await control('/fund', { address, amount: 80000, confirm: true });
  await ui.refreshUntil(/Your stack in sats\s*80,000/, 'Refresh');

  const to = strangerAddress();
  await ui.click('Send');
  await ui.sheetOpen('Send');
  await typeInto('#send-to', to);
  await ui.waitText(/Valid Bitcoin address/);
  await typeInto('#send-amount', '15000');
  await clickStarting('Fast');
  await ui.click('Continue to review');
  await ui.waitText(/You're sending/);
  await ui.type('Password to sign', PASSWORD);
  await app.driver.executeScript("document.querySelector('.sheet .check input')?.click()");
  await hold();
  await ui.waitText(/1 of 2 signatures/, 30000);
  await shots('cosign-en');
  const psbt = await bridge('pending_psbt');

  // The second cosigner signs outside, with its own keys, by @scure/btc-signer.
  const tx = btc.Transaction.fromPSBT(Buffer.from(psbt, 'base64'));
  const account = cosignerAccount(2);
  let signed = 0;
  for (let i = 0; i < tx.inputsLength; i++) {
    for (const side of [0, 1]) {
      for (const index of [0, 1, 2, 3]) {
        try { signed += tx.signIdx(account.deriveChild(side).deriveChild(index).privateKey, i) ? 1 : 0; } catch { /* not this input's key */ }
      }
    }
  }
  assert.equal(signed, tx.inputsLength);
  const file = join(app.dir, 'cosigned.psbt');
  writeFileSync(file, Buffer.from(tx.toPSBT()).toString('base64'));

  // The co-signed file dropped on the window opens the PSBT sheet (a drag on a slow machine may
  // start too early and is made again).
  await ui.click('Close');
  await ui.sheetClosed();
  let dropped = false;
  for (let i = 0; i < 3 && !dropped; i++) {
    await app.dragFiles([file]);
    dropped = await app.driver.wait(async () => (await ui.sheetTitle()) === 'Open PSBT', 4000).then(() => true, () => false);
  }
  assert.ok(dropped, 'the drop did not open the PSBT sheet');
  await ui.click('Review');
  await ui.waitText(/All 2 signatures are in/, 15000);
  await ui.click('Send now');
  await ui.waitText(/The transaction is on the network/, 30000);
  const pool = (await control('/status')).mempool;
  const paid = await Promise.all(pool.map(async (id) => (await (await fetch(`http://127.0.0.1:${server.ports.esplora}/tx/${id}`)).json())));
  assert.ok(paid.some((t) => t.vout.some((o) => o.scriptpubkey_address === to && o.value === 15000)), 'no payment in the mempool');
  await ui.click('Done');
  await ui.sheetClosed();
  await control('/mine', { blocks: 1 });
});

test('a vault with heirs in order is made through its form; its descriptor gives its first address', async () => {
  await ui.click('Switch account');
  await ui.sheetOpen('Accounts');
  await ui.waitText(/\+ Add account/);
  await ui.click('+ Add account');
  await ui.sheetOpen('Add account');
  await clickStarting('Flexible vault');
  await ui.sheetOpen('Flexible vault');
  await clickStarting('Heirs in order');
  assert.equal(await app.driver.executeScript("return document.getElementById('account-name').value"), 'Family');
  await typeInto('#heir-key-1', cosignerKey(5));
  await typeInto('#heir-key-2', cosignerKey(6));
  await ui.type('Password to confirm', PASSWORD);
  await app.driver.executeScript("document.querySelector('.sheet .check input').click()");
  await shots('vault-en');
  await ui.click('Create vault');
  await ui.sheetClosed();
  const vault = (await bridge('list_accounts')).accounts.find((a) => a.kind.type === 'vault');
  assert.ok(vault, 'no vault account');
  const pill = () => app.driver.executeScript("return document.querySelector('.acct-pill').textContent");
  if ((await pill()) !== vault.name) {
    await ui.click('Switch account');
    await ui.sheetOpen('Accounts');
    await app.driver.executeScript(
      "[...document.querySelectorAll('.account-entry')].find((b) => b.querySelector('.account-who b').textContent === arguments[0]).click()",
      vault.name);
    await app.driver.wait(async () => (await pill()) === vault.name, 10000);
  }
  const view = await bridge('wallet_view');
  assert.deepEqual(view.vault.paths.map((p) => [p.threshold, p.blocks]), [[1, 0], [1, 26280], [1, 52560]]);
  const first = (await bridge('receive', { fresh: false, amount: null, label: null })).address;
  const receiving = view.account.descriptor.split('#')[0].replace(/<(\d+);(\d+)>/g, '$1');
  assert.equal(new Output({ descriptor: receiving, index: 0, network: desc.networks.regtest }).getAddress(), first);
});

test('the vault card renews every later path from the window', async () => {
  const vault = (await bridge('list_accounts')).accounts.find((a) => a.kind.type === 'vault');
  assert.equal((await bridge('wallet_view')).account.id, vault.id);
  const address = (await bridge('receive', { fresh: false, amount: null, label: null })).address;
  await control('/fund', { address, amount: 40000, confirm: true });
  await control('/mine', { blocks: 2 });
  // The card offers renewal once the screen has seen the confirmed coins.
  const renewShown = () => app.driver.executeScript(
    "return [...document.querySelectorAll('.lock-card.vault button')].some((b) => b.textContent.trim() === 'Renew')");
  await app.driver.wait(async () => {
    if (await renewShown()) return true;
    if (await ui.enabled('Refresh')) await ui.click('Refresh');
    return renewShown();
  }, 40000, 'the vault card offers no Renew');
  const before = (await bridge('wallet_view')).vault.paths;
  assert.ok(before[1].blocks_left < 26280 && before[2].blocks_left < 52560, JSON.stringify(before));
  await shots('vault-card-en');
  await ui.click('Renew');
  await ui.sheetOpen('Renew timelock');
  assert.equal(await app.driver.executeScript("return document.querySelector('.max-btn').getAttribute('aria-pressed')"), 'true');
  await clickStarting('Fast');
  await ui.click('Continue to review');
  await ui.waitText(/You're sending/);
  await ui.type('Password to sign', PASSWORD);
  await app.driver.executeScript("document.querySelector('.sheet .check input')?.click()");
  // The funding's milestone toast sits over the sheet's foot until it goes.
  await app.driver.wait(() => app.driver.executeScript("return !document.querySelector('.toast')"), 15000, 'the toast stays');
  const box = await holdBox();
  await shots('vault-renewal-review-en');
  assertReachable(box, 'vault renewal review');
  await hold();
  await ui.waitText(/The transaction is on the network/, 30000);
  const { mempool } = await control('/status');
  assert.equal(mempool.length, 1);
  const tx = await (await fetch(`http://127.0.0.1:${server.ports.esplora}/tx/${mempool[0]}`)).json();
  // The whole balance in one output, to an address of the vault itself.
  assert.equal(tx.vout.length, 1);
  assert.equal(tx.vout[0].value + tx.fee, 40000);
  const receiving = (await bridge('wallet_view')).account.descriptor.split('#')[0].replace(/<(\d+);(\d+)>/g, '$1');
  const own = new Set(Array.from({ length: 5 }, (_, i) =>
    new Output({ descriptor: receiving, index: i, network: desc.networks.regtest }).getAddress()));
  assert.ok(own.has(tx.vout[0].scriptpubkey_address), `${tx.vout[0].scriptpubkey_address} is not the vault's`);
  await ui.click('Done');
  await ui.sheetClosed();
  // Mined, both heirs' periods count from the renewal's block.
  await control('/mine', { blocks: 1 });
  await app.driver.wait(async () => {
    const p = (await bridge('sync', { background: false, account: null })).vault.paths;
    return p[1].blocks_left >= 26280 - 1 && p[2].blocks_left >= 52560 - 1;
  }, 30000, 'the periods did not start again');
});
