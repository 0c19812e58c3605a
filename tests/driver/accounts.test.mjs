// Accounts through the real dispatcher, with a real gnome-keyring on a private bus
// (with_keyring.sh): standard accounts and jars created, listed, selected, renamed, given goals
// and removed; the argument errors, wrong passwords, a locked wallet and the account limit; the
// account list read back after a restart, refused when rolled back or when its keychain anchor is
// gone, and taken over again; jars synchronised against the regtest chain server. Keys and
// addresses are held against @scure/bip32 and @scure/btc-signer, balances against the server.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, readFileSync, renameSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { clearRequests, control, deleteItem, heldBy, items, newWallet, PASSWORD, startDriver, tempDir, walletOn } from './driver.mjs';
import { startTestServer } from '../chain/test_server.mjs';

const oracle = createRequire(new URL('../oracle/package.json', import.meta.url));
const { HDKey } = await import(oracle.resolve('@scure/bip32'));
const bip39 = await import(oracle.resolve('@scure/bip39'));
const btc = await import(oracle.resolve('@scure/btc-signer'));
const REGTEST = { ...btc.TEST_NETWORK, bech32: 'bcrt' };
const REGTEST_VERSIONS = { private: 0x04358394, public: 0x043587cf };

const ANCHORS = 'io.tarnovell.wallet.accounts';
const LOCKED = 'Wallet ist gesperrt';
const GOAL = 'Ziel: zwischen 1.000 sats und 21 Millionen BTC';
const NAME = 'Name: 1 bis 40 Zeichen';
const NOT_FOUND = 'Konto nicht gefunden';
const LIST_LOCKED = 'Kontenliste ist gesperrt';
const ROLLED_BACK = 'Die Kontenliste ist älter als die zuletzt gespeicherte – jemand könnte eine alte Version zurückgespielt haben. Aus Sicherheitsgründen nicht geladen';
const ANCHOR_GONE = 'Der Schutzeintrag der Kontenliste im Schlüsselbund fehlt – aus Sicherheitsgründen nicht geladen';
const ADD_LOCKED = '. Neue Konten sind gesperrt, bis das geklärt ist.';

// What an independent BIP-32 implementation derives for account number i of the phrase.
function expectedAccount(words, index) {
  const master = HDKey.fromMasterSeed(bip39.mnemonicToSeedSync(words.join(' '), ''), REGTEST_VERSIONS);
  const account = master.derive(`m/84'/1'/${index}'`);
  return {
    fingerprint: master.fingerprint.toString(16).padStart(8, '0'),
    xpub: account.publicExtendedKey,
    address: btc.p2wpkh(account.deriveChild(0).deriveChild(0).publicKey, REGTEST).address,
  };
}

function listFile(dir) {
  return JSON.parse(readFileSync(join(dir, 'accounts-regtest.json'), 'utf8'));
}

const row = (a) => [a.name, a.kind];

test('standard accounts and jars: create, list, select, rename, goals, remove, restart', async (t) => {
  const dir = join(tempDir(t, 'tarnovell-accounts-'), 'data');
  let d = startDriver(dir);
  t.after(() => d.kill());
  const words = await newWallet(d);

  let view = (await d.call('list_accounts')).ok;
  assert.deepEqual(Object.keys(view), ['active', 'accounts', 'cosigner_key', 'cosigner_code', 'error', 'rollback']);
  assert.deepEqual([view.active, view.accounts, view.error, view.rollback],
    ['main', [{ id: 'main', name: 'Hauptkonto', kind: { type: 'main' }, balance: 0 }], null, null]);
  assert.match(view.cosigner_code, /^[0-9A-HJKMNP-TV-Z]{4}(-[0-9A-HJKMNP-TV-Z]{4}){3}$/);
  assert.deepEqual(await d.call('trust_account_list', { password: PASSWORD }),
    { err: 'Es gibt keine ältere Kontenliste zu übernehmen' });

  // Arguments are read by key in order, before the password is looked at.
  for (const [cmd, args, want] of [
    ['create_standard', { password: PASSWORD }, 'Befehl create_standard: Angabe „name“ fehlt'],
    ['create_standard', { name: 'A' }, 'Befehl create_standard: Angabe „password“ fehlt'],
    ['create_jar', { name: 'A', password: PASSWORD }, 'Befehl create_jar: Angabe „goal“ fehlt'],
    ['create_jar', { name: 'A', goal: 1000.5, password: PASSWORD }, 'Befehl create_jar: Angabe „goal“ ist ungültig'],
    ['create_jar', { name: 'A', goal: '1000', password: PASSWORD }, 'Befehl create_jar: Angabe „goal“ ist ungültig'],
    ['create_jar', { name: 7, goal: 1000, password: PASSWORD }, 'Befehl create_jar: Angabe „name“ ist ungültig'],
    ['set_jar_goal', { goal: 5000 }, 'Befehl set_jar_goal: Angabe „id“ fehlt'],
    ['set_jar_goal', { id: 'x', goal: -1 }, 'Befehl set_jar_goal: Angabe „goal“ ist ungültig'],
    ['rename_account', { id: 'main' }, 'Befehl rename_account: Angabe „name“ fehlt'],
    ['select_account', {}, 'Befehl select_account: Angabe „id“ fehlt'],
    ['remove_account', { id: 'main' }, 'Befehl remove_account: Angabe „password“ fehlt'],
    ['trust_account_list', {}, 'Befehl trust_account_list: Angabe „password“ fehlt'],
  ]) {
    const r = await d.call(cmd, args);
    assert.ok(r.err?.startsWith(want), `${cmd} ${JSON.stringify(args)}: ${JSON.stringify(r)}`);
  }
  // None of them counted as a wrong password: the next attempts do not wait.
  assert.deepEqual(await d.call('create_standard', { name: 'A', password: 'not the password' }), { err: 'Falsches Passwort' });
  assert.deepEqual(await d.call('create_jar', { name: 'A', goal: 5, password: 'not the password' }), { err: 'Falsches Passwort' });
  // The name and the goal are checked after the password.
  assert.deepEqual(await d.call('create_standard', { name: ' \t ', password: PASSWORD }), { err: NAME });
  assert.deepEqual(await d.call('create_jar', { name: 'Topf', goal: 999, password: PASSWORD }), { err: GOAL });
  assert.deepEqual(d.waits, []);

  // Number 1: a standard account, named without blanks and invisible characters.
  view = (await d.call('create_standard', { name: '  Ferien\u200bKasse ', password: PASSWORD })).ok;
  const std1 = view.accounts[1];
  assert.match(std1.id, /^[0-9a-f]{12}$/);
  assert.deepEqual([view.active, row(std1), std1.balance], [std1.id, ['FerienKasse', { type: 'standard', index: 1 }], 0]);
  // Number 2: a jar.
  view = (await d.call('create_jar', { name: 'Fahrrad', goal: 100000, password: PASSWORD })).ok;
  const jar = view.accounts[2];
  assert.deepEqual([view.active, row(jar)], [jar.id, ['Fahrrad', { type: 'jar', index: 2, goal: 100000 }]]);
  view = (await d.call('create_standard', { name: 'Drei', password: PASSWORD })).ok;
  const std3 = view.accounts[3];
  assert.deepEqual(std3.kind, { type: 'standard', index: 3 });

  // The stored descriptors and the first receive address of each are the independent ones.
  const stored = listFile(dir);
  assert.deepEqual([stored.v, stored.network, stored.generation, stored.anchored], [2, 'regtest', 3, true]);
  assert.equal(items(ANCHORS).length, 1);
  for (const [acct, index] of [[std1, 1], [jar, 2], [std3, 3]]) {
    const want = expectedAccount(words, index);
    const desc = stored.accounts.find((a) => a.id === acct.id).descriptor;
    assert.ok(desc.startsWith(`wpkh([${want.fingerprint}/84'/1'/${index}']${want.xpub}/<0;1>/*)#`), desc);
    const wv = (await d.call('select_account', { id: acct.id })).ok;
    assert.ok(wv, `select ${acct.id}`);
    assert.equal((await d.call('receive', { fresh: false })).ok.address, want.address);
  }
  // Selecting the same account again answers the same view; an unknown id is refused.
  assert.deepEqual(await d.call('select_account', { id: jar.id }), await d.call('select_account', { id: jar.id }));
  assert.equal((await d.call('list_accounts')).ok.active, jar.id);
  assert.deepEqual(await d.call('select_account', { id: 'abcdefabcdef' }), { err: NOT_FOUND });

  // Goals: the range first, then the account.
  for (const [id, goal, want] of [
    [jar.id, 999, { err: GOAL }],
    [jar.id, 2100000000000001, { err: GOAL }],
    [std1.id, 5000, { err: 'Kein Topf' }],
    ['main', 5000, { err: NOT_FOUND }],
    ['abcdefabcdef', 5000, { err: NOT_FOUND }],
  ]) assert.deepEqual(await d.call('set_jar_goal', { id, goal }), want, `${id} ${goal}`);
  for (const goal of [1000, 2100000000000000, 250000]) {
    view = (await d.call('set_jar_goal', { id: jar.id, goal })).ok;
    assert.deepEqual(view.accounts[2].kind, { type: 'jar', index: 2, goal });
  }

  // Names: 40 characters after cleaning, counted as characters, not bytes.
  const forty = 'ä'.repeat(39) + '😀';
  view = (await d.call('rename_account', { id: jar.id, name: ` ${forty}\u200b\t` })).ok;
  assert.equal(view.accounts[2].name, forty);
  assert.deepEqual(await d.call('rename_account', { id: jar.id, name: 'x'.repeat(41) }), { err: NAME });
  assert.deepEqual(await d.call('rename_account', { id: 'abcdefabcdef', name: 'Neu' }), { err: NOT_FOUND });
  view = (await d.call('rename_account', { id: jar.id, name: 'Rad' })).ok;
  // The active account's view, answered before the goal and the names changed, shows both now.
  const shown = (await d.call('wallet_view')).ok.account;
  assert.deepEqual([shown.name, shown.kind], ['Rad', { type: 'jar', index: 2, goal: 250000 }]);
  view = (await d.call('rename_account', { id: 'main', name: ' Alltag ' })).ok;
  assert.deepEqual(view.accounts.map((a) => a.name), ['Alltag', 'FerienKasse', 'Rad', 'Drei']);
  assert.equal(JSON.parse(readFileSync(join(dir, 'settings.json'), 'utf8')).main_name, 'Alltag');

  // Removing: the main account at once, then the password, then the id.
  assert.deepEqual(await d.call('remove_account', { id: 'main', password: 'not the password' }),
    { err: 'Das Hauptkonto kann nicht entfernt werden' });
  assert.deepEqual(await d.call('remove_account', { id: jar.id, password: 'not the password' }), { err: 'Falsches Passwort' });
  assert.deepEqual(await d.call('remove_account', { id: 'abcdefabcdef', password: PASSWORD }), { err: NOT_FOUND });
  await d.call('set_label', { kind: 'addr', reference: expectedAccount(words, 2).address, label: 'Rad' });
  assert.ok(existsSync(join(dir, `acct-${jar.id}.sqlite`)));
  assert.ok(existsSync(join(dir, `labels-${jar.id}-regtest.jsonl`)));
  view = (await d.call('remove_account', { id: jar.id, password: PASSWORD })).ok;
  assert.deepEqual([view.active, view.accounts.map((a) => a.id)], ['main', ['main', std1.id, std3.id]]);
  assert.ok(!existsSync(join(dir, `acct-${jar.id}.sqlite`)));
  assert.ok(!existsSync(join(dir, `labels-${jar.id}-regtest.jsonl`)));
  assert.deepEqual(await d.call('select_account', { id: jar.id }), { err: NOT_FOUND });

  // The freed number 2 is the lowest free one again.
  view = (await d.call('create_standard', { name: 'Zwei', password: PASSWORD })).ok;
  const std2 = view.accounts[3];
  assert.deepEqual(std2.kind, { type: 'standard', index: 2 });
  const before = view.accounts.map(row);
  const ids = view.accounts.map((a) => a.id);
  assert.equal(await d.close(), 0);

  // A restart reads the list back; the anchor holds its generation, so nothing is refused.
  d = startDriver(dir);
  assert.deepEqual(await d.call('unlock', { password: PASSWORD }), { ok: null });
  view = (await d.call('list_accounts')).ok;
  assert.deepEqual([view.active, view.accounts.map((a) => a.id), view.accounts.map(row), view.error, view.rollback],
    ['main', ids, before, null, null]);
  // Three accounts, three goals, two names, one removal and one more account.
  assert.equal(listFile(dir).generation, 10);
  assert.ok((await d.call('select_account', { id: std2.id })).ok);
  assert.equal((await d.call('receive', { fresh: false })).ok.address, expectedAccount(words, 2).address);

  // Locked: every account command says so; a wrong password is still the password's text, and
  // renaming the main account is saved although the answer is the lock.
  assert.deepEqual(await d.call('lock'), { ok: null });
  for (const [cmd, args] of [
    ['list_accounts', {}],
    ['select_account', { id: 'main' }],
    ['set_jar_goal', { id: std1.id, goal: 5000 }],
    ['rename_account', { id: std1.id, name: 'X' }],
    ['create_standard', { name: 'X', password: PASSWORD }],
    ['create_jar', { name: 'X', goal: 5000, password: PASSWORD }],
    ['remove_account', { id: std1.id, password: PASSWORD }],
    ['trust_account_list', { password: PASSWORD }],
  ]) assert.deepEqual(await d.call(cmd, args), { err: LOCKED }, cmd);
  assert.deepEqual(await d.call('set_jar_goal', { id: std1.id, goal: 999 }), { err: GOAL });
  assert.deepEqual(await d.call('create_standard', { name: 'X', password: 'not the password' }), { err: 'Falsches Passwort' });
  assert.deepEqual(await d.call('rename_account', { id: 'main', name: 'Sparbuch' }), { err: LOCKED });
  assert.equal(JSON.parse(readFileSync(join(dir, 'settings.json'), 'utf8')).main_name, 'Sparbuch');
  assert.deepEqual(await d.call('unlock', { password: PASSWORD }), { ok: null });
  assert.equal((await d.call('list_accounts')).ok.accounts[0].name, 'Sparbuch');
  assert.equal(await d.close(), 0);
});

test('the account list refused as rolled back or unanchored, and taken over', async (t) => {
  const root = tempDir(t, 'tarnovell-accounts-');
  const dir = join(root, 'data');
  let d = startDriver(dir);
  t.after(() => d.kill());
  await newWallet(d);
  const a = (await d.call('create_standard', { name: 'Alt', password: PASSWORD })).ok.accounts[1];
  copyFileSync(join(dir, 'accounts-regtest.json'), join(root, 'old.json'));
  const b = (await d.call('create_jar', { name: 'Neu', goal: 5000, password: PASSWORD })).ok.accounts[2];
  assert.deepEqual(await d.call('lock'), { ok: null });

  // An older copy put back: refused, its names held aside, nothing may change.
  copyFileSync(join(root, 'old.json'), join(dir, 'accounts-regtest.json'));
  assert.deepEqual(await d.call('unlock', { password: PASSWORD }), { ok: null });
  let view = (await d.call('list_accounts')).ok;
  assert.deepEqual([view.accounts.map((r) => r.id), view.error, view.rollback], [['main'], ROLLED_BACK, ['Alt']]);
  assert.deepEqual(await d.call('create_standard', { name: 'X', password: PASSWORD }), { err: ROLLED_BACK + ADD_LOCKED });
  assert.deepEqual(await d.call('remove_account', { id: a.id, password: PASSWORD }), { err: LIST_LOCKED });
  assert.deepEqual(await d.call('rename_account', { id: a.id, name: 'X' }), { err: LIST_LOCKED });
  assert.deepEqual(await d.call('set_jar_goal', { id: b.id, goal: 5000 }), { err: LIST_LOCKED });
  assert.deepEqual(await d.call('trust_account_list', { password: 'not the password' }), { err: 'Falsches Passwort' });

  // Taken over: the file's accounts, written above the anchor, so the next unlock accepts them.
  view = (await d.call('trust_account_list', { password: PASSWORD })).ok;
  assert.deepEqual([view.accounts.map((r) => r.id), view.error, view.rollback], [['main', a.id], null, null]);
  assert.equal(listFile(dir).generation, 3);
  assert.ok((await d.call('select_account', { id: a.id })).ok);
  assert.deepEqual(await d.call('lock'), { ok: null });
  assert.deepEqual(await d.call('unlock', { password: PASSWORD }), { ok: null });
  view = (await d.call('list_accounts')).ok;
  assert.deepEqual([view.accounts.map((r) => r.id), view.error, view.rollback], [['main', a.id], null, null]);

  // The anchor item deleted while the list says it is anchored: refused until taken over.
  assert.deepEqual(await d.call('lock'), { ok: null });
  for (const item of items(ANCHORS)) deleteItem(item);
  assert.deepEqual(await d.call('unlock', { password: PASSWORD }), { ok: null });
  view = (await d.call('list_accounts')).ok;
  assert.deepEqual([view.accounts.length, view.error, view.rollback], [1, ANCHOR_GONE, ['Alt']]);
  view = (await d.call('trust_account_list', { password: PASSWORD })).ok;
  assert.deepEqual([view.accounts.map((r) => r.id), view.error], [['main', a.id], null]);
  assert.equal(items(ANCHORS).length, 1);
  assert.deepEqual(await d.call('trust_account_list', { password: PASSWORD }),
    { err: 'Es gibt keine ältere Kontenliste zu übernehmen' });
  assert.equal(await d.close(), 0);

  d = startDriver(dir);
  assert.deepEqual(await d.call('unlock', { password: PASSWORD }), { ok: null });
  view = (await d.call('list_accounts')).ok;
  assert.deepEqual([view.accounts.map((r) => r.id), view.error], [['main', a.id], null]);
  assert.equal(await d.close(), 0);
});

test('at most 20 accounts besides the main one', async (t) => {
  const dir = join(tempDir(t, 'tarnovell-accounts-'), 'data');
  const d = startDriver(dir);
  t.after(() => d.kill());
  await newWallet(d);
  let view;
  for (let i = 1; i <= 20; i++) {
    view = i % 2
      ? (await d.call('create_standard', { name: `Konto ${i}`, password: PASSWORD })).ok
      : (await d.call('create_jar', { name: `Topf ${i}`, goal: 1000 * i, password: PASSWORD })).ok;
    assert.equal(view.accounts.length, i + 1);
  }
  assert.deepEqual(view.accounts.slice(1).map((r) => r.kind.index), Array.from({ length: 20 }, (_, i) => i + 1));
  assert.deepEqual(await d.call('create_standard', { name: 'Zu viel', password: PASSWORD }), { err: 'Zu viele Konten' });
  assert.deepEqual(await d.call('create_jar', { name: 'Zu viel', goal: 1000, password: PASSWORD }), { err: 'Zu viele Konten' });
  // One removed makes room again, at the freed number.
  const third = view.accounts[3];
  view = (await d.call('remove_account', { id: third.id, password: PASSWORD })).ok;
  view = (await d.call('create_jar', { name: 'Wieder', goal: 1000, password: PASSWORD })).ok;
  assert.deepEqual(view.accounts[20].kind, { type: 'jar', index: 3, goal: 1000 });
  assert.equal(await d.close(), 0);
});

// The address's balance as the server's own index has it.
async function serverBalance(server, address) {
  const r = await fetch(`http://127.0.0.1:${server.ports.esplora}/address/${address}/utxo`);
  return (await r.json()).reduce((sum, u) => sum + u.value, 0);
}

test('sync_jars brings real jars up to date against the chain server, and the widget with them', async (t) => {
  const root = tempDir(t, 'tarnovell-accounts-');
  const server = await startTestServer({ initialBlocks: 101 }, t);
  const widgetFile = join(root, 'widget.json');
  const { d, words, dir } = await walletOn(t, root, 'data', server.esploraUrl, null,
    { settings: { widget: true, widget_amounts: true }, args: ['--widget-file', widgetFile] });
  const jarA = (await d.call('create_jar', { name: 'Rad', goal: 100000, password: PASSWORD })).ok.accounts[1];
  const jarB = (await d.call('create_jar', { name: 'Urlaub', goal: 40000, password: PASSWORD })).ok.accounts[2];
  const addrA = expectedAccount(words, 1).address;
  const addrB = expectedAccount(words, 2).address;
  assert.equal((await d.call('receive', { fresh: false })).ok.address, addrB);
  let widget = JSON.parse(readFileSync(widgetFile, 'utf8'));
  assert.deepEqual(widget.jars, [
    { id: '1', name: 'Rad', progress: 0, balance: 0, goal: 100000 },
    { id: '2', name: 'Urlaub', progress: 0, balance: 0, goal: 40000 },
  ]);

  await control(server, '/fund', { address: addrA, amount: 50000 });
  await control(server, '/fund', { address: addrB, amount: 10000 });
  await control(server, '/mine', { blocks: 1 });
  await control(server, '/fund', { address: addrA, amount: 25000 });
  assert.deepEqual(await d.call('sync_jars'), { ok: null });
  let view = (await d.call('list_accounts')).ok;
  assert.deepEqual(view.accounts.map((r) => r.balance),
    [0, await serverBalance(server, addrA), await serverBalance(server, addrB)]);
  assert.deepEqual(view.accounts.map((r) => r.balance), [0, 75000, 10000]);
  widget = JSON.parse(readFileSync(widgetFile, 'utf8'));
  assert.deepEqual(widget.jars.map((j) => [j.id, j.progress, j.balance]), [['1', 0.75, 75000], ['2', 0.25, 10000]]);

  // Later rounds are incremental: a payment to the jar's next address is found too.
  const wv = (await d.call('select_account', { id: jarA.id })).ok;
  assert.ok(wv);
  const next = (await d.call('receive', { fresh: true })).ok.address;
  await control(server, '/fund', { address: next, amount: 5000 });
  await control(server, '/mine', { blocks: 1 });
  d.advance(11);
  assert.deepEqual(await d.call('sync_jars'), { ok: null });
  view = (await d.call('list_accounts')).ok;
  assert.equal(view.accounts[1].balance, (await serverBalance(server, addrA)) + (await serverBalance(server, next)));
  assert.equal(view.accounts[1].balance, 80000);

  // An unknown account is not a lock; nor is a jar whose database does not open: the round goes
  // on past it and the page is not told the wallet is locked.
  assert.deepEqual(await d.call('sync', { background: true, account: 'abcdefabcdef' }), { err: NOT_FOUND });
  // Removed while its sync waits for the server: that sync answers that the account is gone, not
  // that the wallet is locked; and the jar leaves the widget.
  d.advance(11);
  await clearRequests(server, 'esplora');
  await control(server, '/faults', { protocol: 'esplora', match: '', kind: 'delay', ms: 8000, count: 1 });
  const racing = d.call('sync', { background: true, account: jarA.id });
  await heldBy(server, 'esplora');
  view = (await d.call('remove_account', { id: jarA.id, password: PASSWORD })).ok;
  assert.deepEqual(await racing, { err: NOT_FOUND });
  assert.deepEqual([view.active, view.accounts.map((r) => r.id)], ['main', ['main', jarB.id]]);
  widget = JSON.parse(readFileSync(widgetFile, 'utf8'));
  assert.deepEqual(widget.jars.map((j) => j.name), ['Urlaub']);
  const jarC = (await d.call('create_jar', { name: 'Dritter', goal: 100000, password: PASSWORD })).ok.accounts[2];
  assert.deepEqual(await d.call('lock'), { ok: null });
  // Each jar's database swapped with the other's: neither belongs to its account any more.
  renameSync(join(dir, `acct-${jarB.id}.sqlite`), join(root, 'b.sqlite'));
  renameSync(join(dir, `acct-${jarC.id}.sqlite`), join(dir, `acct-${jarB.id}.sqlite`));
  renameSync(join(root, 'b.sqlite'), join(dir, `acct-${jarC.id}.sqlite`));
  assert.deepEqual(await d.call('unlock', { password: PASSWORD }), { ok: null });
  assert.deepEqual((await d.call('list_accounts')).ok.accounts.map((r) => r.balance), [0, 0, 0]);
  assert.deepEqual(await d.call('sync_jars'), { ok: null });
  assert.deepEqual(await d.call('sync', { background: true, account: jarB.id }),
    { err: 'Wallet-Datenbank passt nicht zu diesem Konto' });
  assert.equal((await d.call('status')).ok.unlocked, true);
  assert.equal(await d.close(), 0);
});

// A cosigner's key as people exchange it, from a seed of its own.
function cosignerKey(seedByte) {
  const master = HDKey.fromMasterSeed(new Uint8Array(32).fill(seedByte), REGTEST_VERSIONS);
  const key = master.derive("m/48'/1'/0'/2'");
  const fp = master.fingerprint.toString(16).padStart(8, '0');
  return { text: `[${fp}/48'/1'/0'/2']${key.publicExtendedKey}`, key };
}

function keyFromText(text) {
  return HDKey.fromExtendedKey(text.slice(text.indexOf(']') + 1), REGTEST_VERSIONS);
}

test('a vault over the own key, and a pasted multisig taken over', async (t) => {
  const dir = join(tempDir(t, 'tarnovell-accounts-'), 'data');
  const d = startDriver(dir);
  t.after(() => d.kill());
  await newWallet(d);
  const own = (await d.call('list_accounts')).ok.cosigner_key;
  const [b, c] = [cosignerKey(7), cosignerKey(9)];

  // A vault: two of three keys at once, the own key alone after 10 blocks.
  const paths = [{ threshold: 2, keys: [0, 1, 2], blocks: 0 }, { threshold: 1, keys: [0], blocks: 10 }];
  for (const [args, want] of [
    [{ name: 'Tresor', keys: [b.text, 7], paths, password: PASSWORD }, 'Befehl create_vault: Angabe „keys“ ist ungültig'],
    [{ name: 'Tresor', keys: [b.text, c.text], paths: [{ threshold: 2 }], password: PASSWORD }, 'Befehl create_vault: Angabe „paths“ ist ungültig'],
    [{ name: 'Tresor', keys: [b.text, c.text], paths }, 'Befehl create_vault: Angabe „password“ fehlt'],
  ]) {
    const r = await d.call('create_vault', args);
    assert.ok(r.err?.startsWith(want), JSON.stringify(r));
  }
  assert.deepEqual(await d.call('create_vault', { name: 'Tresor', keys: [b.text, c.text], paths, password: 'not the password' }),
    { err: 'Falsches Passwort' });
  assert.deepEqual(await d.call('create_vault', { name: 'Tresor', keys: [b.text, `${c.text}/0/*`], paths, password: PASSWORD }),
    { err: 'Bitte nur den Konto-Schlüssel ohne /0/* angeben' });
  let view = (await d.call('create_vault', { name: 'Tresor', keys: [c.text, b.text], paths, password: PASSWORD })).ok;
  const vault = view.accounts[1];
  assert.deepEqual([view.active, vault.name, vault.kind.type, vault.kind.keys, vault.kind.paths.length],
    [vault.id, 'Tresor', 'vault', 3, 2]);
  const desc = listFile(dir).accounts[0].descriptor;
  for (const k of [own, b.text, c.text]) assert.ok(desc.includes(k), `${k} in ${desc}`);
  // Its view shows the paths as made; the own key (key 0 as entered) is in both, wherever the
  // sorted key list puts it.
  const shown = (await d.call('wallet_view')).ok;
  assert.deepEqual([shown.account.id, shown.vault.keys], [vault.id, 3]);
  assert.deepEqual(shown.vault.paths.map((p) => [p.threshold, p.keys, p.blocks, p.mine]),
    [[2, 3, 0, true], [1, 1, 10, true]]);

  // A 2-of-3 multisig another coordinator wrote, keys in its own order, without checksum and
  // with line breaks: its first receive address is the one an independent implementation makes.
  const texts = [b.text, own, c.text];
  const pasted = `wsh(sortedmulti(2,\n${texts.map((k) => `${k}/<0;1>/*`).join(',\n')}))`;
  assert.deepEqual(await d.call('import_account', { name: 'Gemeinsam', descriptor: `wpkh(${b.text}/<0;1>/*)`, password: PASSWORD }),
    { err: 'Dein Tarnovell-Schlüssel ist nicht Teil dieses Kontos' });
  view = (await d.call('import_account', { name: 'Gemeinsam', descriptor: pasted, password: PASSWORD })).ok;
  const shared = view.accounts[2];
  assert.deepEqual([view.active, shared.name, shared.kind], [shared.id, 'Gemeinsam', { type: 'multisig', threshold: 2, total: 3 }]);
  const pubs = texts.map((k) => keyFromText(k).deriveChild(0).deriveChild(0).publicKey)
    .sort((x, y) => Buffer.compare(Buffer.from(x), Buffer.from(y)));
  const address = btc.p2wsh(btc.p2ms(2, pubs), REGTEST).address;
  assert.equal((await d.call('receive', { fresh: false })).ok.address, address);
  assert.deepEqual(await d.call('import_account', { name: 'Nochmal', descriptor: pasted, password: PASSWORD }),
    { err: 'Dieses Konto existiert bereits' });
  assert.equal(await d.close(), 0);
});
