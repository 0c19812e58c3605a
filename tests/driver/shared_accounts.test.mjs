// Multisig and inheritance accounts made from pasted keys, and the key codes of a pasted key or
// descriptor, through the real dispatcher with a real gnome-keyring on a private bus
// (with_keyring.sh). The other cosigners' keys come from BIP-39 phrases of this test through
// @scure/bip32; every address is the one @bitcoinerlab/descriptors derives from the descriptor
// written here, and the sends (a multisig send co-signed by @scure/btc-signer, an inheritance
// account's owner at once and its heir after the timelock) are judged by the chain server's bcoin
// interpreter.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { control, freshSync, PASSWORD, startDriver, tempDir } from './driver.mjs';
import { startTestServer } from '../chain/test_server.mjs';

const oracle = createRequire(new URL('../oracle/package.json', import.meta.url));
const { HDKey } = await import(oracle.resolve('@scure/bip32'));
const bip39 = await import(oracle.resolve('@scure/bip39'));
const btc = await import(oracle.resolve('@scure/btc-signer'));
const descOracle = createRequire(new URL('../oracle-descriptors/package.json', import.meta.url));
const desc = await import(descOracle.resolve('@bitcoinerlab/descriptors'));
const ecc = await import(descOracle.resolve('@bitcoinerlab/secp256k1'));
const { Output } = desc.DescriptorsFactory(ecc);

const REGTEST = { ...btc.TEST_NETWORK, bech32: 'bcrt' };
const VERSIONS = {
  regtest: { private: 0x04358394, public: 0x043587cf },
  bitcoin: { private: 0x0488ade4, public: 0x0488b21e },
};
const PHRASES = [
  'legal winner thank year wave sausage worth useful legal winner thank yellow',
  'letter advice cage absurd amount doctor acoustic avoid letter advice cage above',
];

const KEY_FORMAT = 'Schlüssel im Format [fingerprint/48\'/…]xpub… einfügen';
const KEY_STEPS = 'Bitte nur den Konto-Schlüssel ohne /0/* angeben';
const OTHER_NETWORK = 'Schlüssel gehört zu einem anderen Netzwerk';
const DEPTH = 'Ableitungspfad passt nicht zur Tiefe des Schlüssels';
const REPEATED = 'Ein Schlüssel ist doppelt (oder stammt vom selben Seed)';
const NOT_DESCRIPTOR = 'Das ist kein gültiger Descriptor';

// A cosigner's key as people exchange it: "[fingerprint/path]xpub" of a phrase at a path.
function phraseKey(phrase, network = 'regtest', path = `m/48'/${network === 'bitcoin' ? 0 : 1}'/0'/2'`) {
  const master = HDKey.fromMasterSeed(bip39.mnemonicToSeedSync(phrase, ''), VERSIONS[network]);
  const key = master.derive(path);
  const fp = master.fingerprint.toString(16).padStart(8, '0');
  return { text: `[${fp}/${path.slice(2)}]${key.publicExtendedKey}`, key };
}

// The cosigner key of a made-up 32-byte seed.
function seedKey(fill) {
  const master = HDKey.fromMasterSeed(new Uint8Array(32).fill(fill), VERSIONS.regtest);
  const fp = master.fingerprint.toString(16).padStart(8, '0');
  return `[${fp}/48'/1'/0'/2']${master.derive("m/48'/1'/0'/2'").publicExtendedKey}`;
}

// Receive (0) or change (1) addresses 0..count-1 of a multipath descriptor, as the oracle derives them.
function oracleAddresses(text, count, network = desc.networks.regtest, side = 0) {
  const single = text.replace(/<(\d+);(\d+)>/g, (_, a, b) => (side === 0 ? a : b));
  return Array.from({ length: count }, (_, index) => new Output({ descriptor: single, index, network }).getAddress());
}

async function walletIn(t, dir, network = 'regtest', settings = null) {
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  if (settings) writeFileSync(join(dir, 'settings.json'), JSON.stringify(settings));
  const d = startDriver(dir);
  t.after(() => d.kill());
  d.words = (await d.call('generate_mnemonic', { words: 12 })).ok;
  assert.deepEqual(await d.call('create_wallet', { password: PASSWORD, network, passphrase: '' }), { ok: null });
  d.own = (await d.call('list_accounts')).ok.cosigner_key;
  // The wallet's own key is the phrase's at m/48'/c'/0'/2', as the oracle derives it.
  assert.equal(d.own, phraseKey(d.words.join(' '), network).text);
  return d;
}

// The first receive addresses of the active account: index 0, then each new one.
async function receiveAddresses(d, count) {
  const out = [(await d.call('receive', { fresh: false })).ok.address];
  while (out.length < count) out.push((await d.call('receive', { fresh: true })).ok.address);
  return out;
}

const storedDescriptor = (dir, id) =>
  JSON.parse(readFileSync(join(dir, 'accounts-regtest.json'), 'utf8')).accounts.find((a) => a.id === id).descriptor;

test('a 2-of-3 multisig: refusals, addresses, funded, and a send co-signed elsewhere', async (t) => {
  const server = await startTestServer({ initialBlocks: 101 }, t);
  const dir = join(tempDir(t, 'tarnovell-shared-'), 'data');
  const d = await walletIn(t, dir, 'regtest', { server: server.esploraUrl });
  const [b, c] = PHRASES.map((p) => phraseKey(p));
  const ownSeedOtherAccount = phraseKey(d.words.join(' '), 'regtest', "m/48'/1'/1'/2'").text;
  const mainnetKey = phraseKey(PHRASES[0], 'bitcoin').text;
  const depthFour = `${b.text.slice(0, b.text.indexOf(']'))}]${b.key.deriveChild(0).publicExtendedKey}`;
  const strangers = Array.from({ length: 15 }, (_, i) => seedKey(i + 1));

  const create = (args) => d.call('create_multisig', { name: 'Gemeinsam', threshold: 2, keys: [b.text, c.text], password: PASSWORD, ...args });
  for (const [args, want] of [
    [{ threshold: -1 }, 'Befehl create_multisig: Angabe „threshold“ ist ungültig'],
    [{ keys: b.text }, 'Befehl create_multisig: Angabe „keys“ ist ungültig'],
    [{ password: undefined }, 'Befehl create_multisig: Angabe „password“ fehlt'],
  ]) {
    const r = await create(args);
    assert.ok(r.err?.startsWith(want), `${JSON.stringify(args)}: ${JSON.stringify(r)}`);
  }
  // The password first, then the keys in order, then the account's rules.
  for (const [args, err] of [
    [{ password: 'not the password', keys: ['garbage'] }, 'Falsches Passwort'],
    [{ keys: [b.text, 'garbage', `${c.text}/0/*`] }, KEY_FORMAT],
    [{ keys: [`${c.text}/0/*`] }, KEY_STEPS],
    [{ keys: [`${c.text}/<0;1>/*`] }, KEY_FORMAT],
    [{ keys: [b.key.publicExtendedKey] }, KEY_FORMAT],
    [{ keys: [mainnetKey] }, OTHER_NETWORK],
    [{ keys: [depthFour] }, DEPTH],
    [{ keys: [d.own] }, REPEATED],
    [{ keys: [b.text, ` ${b.text}\n`] }, REPEATED],
    [{ keys: [ownSeedOtherAccount] }, REPEATED],
    [{ keys: strangers }, 'Multisig braucht 2 bis 15 Schlüssel'],
    [{ keys: [] }, 'Multisig braucht 2 bis 15 Schlüssel'],
    [{ threshold: 0 }, 'Ungültige Anzahl nötiger Signaturen'],
    [{ threshold: 4 }, 'Ungültige Anzahl nötiger Signaturen'],
    [{ threshold: 1 }, '1-von-n bringt keine Sicherheit: jeder Cosigner allein könnte alles ausgeben'],
    [{ name: ' ' }, 'Name: 1 bis 40 Zeichen'],
  ]) assert.deepEqual(await create(args), { err }, JSON.stringify(args).slice(0, 80));
  assert.deepEqual((await d.call('list_accounts')).ok.accounts.length, 1);

  // Fourteen pasted keys with the own one make fifteen: accepted.
  let view = (await create({ name: 'Groß', threshold: 8, keys: strangers.slice(0, 14) })).ok;
  assert.deepEqual(view.accounts[1].kind, { type: 'multisig', threshold: 8, total: 15 });

  view = (await create({ keys: [c.text, ` ${b.text}\n`] })).ok;
  const shared = view.accounts[2];
  assert.deepEqual([view.active, shared.name, shared.kind], [shared.id, 'Gemeinsam', { type: 'multisig', threshold: 2, total: 3 }]);
  // The same keys in another order are the same account.
  assert.deepEqual(await create({ name: 'Nochmal', keys: [b.text, c.text] }), { err: 'Dieses Konto existiert bereits' });

  // The descriptor as the template writes it, in the oracle's hands, gives the wallet's addresses.
  const text = `wsh(sortedmulti(2,${[d.own, b.text, c.text].map((k) => `${k}/<0;1>/*`).sort().join(',')}))`;
  assert.equal(storedDescriptor(dir, shared.id), `${text}#${desc.checksum(text)}`);
  const addresses = await receiveAddresses(d, 3);
  assert.deepEqual(addresses, oracleAddresses(text, 3));

  // Funded by the server, synchronised: the view shows it.
  await control(server, '/fund', { address: addresses[0], amount: 120000, confirm: true });
  await control(server, '/fund', { address: addresses[2], amount: 30000 });
  view = (await d.call('sync', { background: false, account: null })).ok;
  assert.deepEqual([view.balance.total, view.balance.confirmed, view.balance.incoming], [150000, 120000, 30000]);
  assert.equal((await d.call('list_accounts')).ok.accounts[2].balance, 150000);

  // A send: the wallet's own signature, then the PSBT to a cosigner, who signs with its phrase.
  const to = btc.p2wpkh(phraseKey(PHRASES[0], 'regtest', "m/84'/1'/0'/0/0").key.publicKey, REGTEST).address;
  const preview = (await d.call('prepare_send', { recipients: [{ address: to, amount: 50000 }], feeRate: 2 })).ok;
  assert.deepEqual([preview.signatures, preview.required], [0, 2]);
  const confirmed = (await d.call('confirm_send', { password: PASSWORD, expectedAmount: preview.amount,
    expectedFee: preview.fee, expectedTxid: preview.txid })).ok;
  assert.deepEqual([confirmed.status, confirmed.signatures, confirmed.required], ['partial', 1, 2]);

  const tx = btc.Transaction.fromPSBT(Buffer.from(confirmed.psbt, 'base64'));
  let signed = 0;
  for (let i = 0; i < tx.inputsLength; i++) {
    for (const index of [0, 1, 2]) {
      try { signed += tx.signIdx(c.key.deriveChild(0).deriveChild(index).privateKey, i) ? 1 : 0; } catch { /* not this input's key */ }
    }
  }
  assert.equal(signed, tx.inputsLength);
  const r = (await d.call('import_psbt', { text: Buffer.from(tx.toPSBT()).toString('base64'), expectedTxid: preview.txid })).ok;
  assert.deepEqual([r.status, r.preview.txid, r.preview.signatures, r.preview.required],
    ['ready', preview.txid, 2, 2]);
  assert.deepEqual(await d.call('broadcast_ready'), { ok: preview.txid });
  const pool = await (await fetch(`http://127.0.0.1:${server.ports.esplora}/mempool/txids`)).json();
  assert.ok(pool.includes(preview.txid));
  await control(server, '/mine', { blocks: 1 });
  view = await freshSync(d);
  assert.equal(view.balance.total, 150000 - 50000 - preview.fee);
  assert.equal(await d.close(), 0);
});


test('an inheritance account: refusals, addresses, the network\'s shortest timelock, the account limit', async (t) => {
  const root = tempDir(t, 'tarnovell-shared-');
  const server = await startTestServer({ initialBlocks: 101 }, t);
  const dir = join(root, 'regtest');
  const d = await walletIn(t, dir, 'regtest', { server: server.esploraUrl });
  const heir = phraseKey(PHRASES[1]);
  const create = (args) => d.call('create_inheritance', { name: 'Erbe', heirKey: heir.text, blocks: 144, password: PASSWORD, ...args });

  for (const [args, want] of [
    [{ blocks: 70000 }, 'Befehl create_inheritance: Angabe „blocks“ ist ungültig'],
    [{ blocks: -1 }, 'Befehl create_inheritance: Angabe „blocks“ ist ungültig'],
    [{ heirKey: undefined }, 'Befehl create_inheritance: Angabe „heirKey“ fehlt'],
  ]) {
    const r = await create({ password: 'not the password', ...args });
    assert.ok(r.err?.startsWith(want), `${JSON.stringify(args)}: ${JSON.stringify(r)}`);
  }
  assert.deepEqual(d.waits, []);
  for (const [args, err] of [
    [{ password: 'not the password' }, 'Falsches Passwort'],
    [{ heirKey: 'xpub garbage' }, KEY_FORMAT],
    [{ heirKey: `${heir.text}/0/*` }, KEY_STEPS],
    [{ heirKey: phraseKey(PHRASES[1], 'bitcoin').text }, OTHER_NETWORK],
    [{ heirKey: d.own }, 'Erbe braucht einen eigenen Seed'],
    [{ heirKey: phraseKey(d.words.join(' '), 'regtest', "m/48'/1'/5'/2'").text }, 'Erbe braucht einen eigenen Seed'],
    [{ blocks: 0 }, 'Zeitschloss muss mindestens einen Monat (4.320 Blöcke) betragen'],
    [{ name: '' }, 'Name: 1 bis 40 Zeichen'],
  ]) assert.deepEqual(await create(args), { err }, JSON.stringify(args).slice(0, 80));

  // One block is the shortest on regtest; the largest 16-bit value is the longest.
  let view = (await create({ blocks: 1, heirKey: `\t${heir.text} ` })).ok;
  const account = view.accounts[1];
  assert.deepEqual([view.active, account.name, account.kind], [account.id, 'Erbe', { type: 'inheritance', blocks: 1, role: 'owner' }]);
  const text = `wsh(or_d(pk(${d.own}/<0;1>/*),and_v(v:pkh(${heir.text}/<0;1>/*),older(1))))`;
  assert.equal(storedDescriptor(dir, account.id), `${text}#${desc.checksum(text)}`);
  const addresses = await receiveAddresses(d, 3);
  assert.deepEqual(addresses, oracleAddresses(text, 3));
  // The owner spends alone at once; the chain server's interpreter takes the witness.
  await control(server, '/fund', { address: addresses[1], amount: 70000, confirm: true });
  assert.equal((await d.call('sync', { background: false, account: null })).ok.balance.total, 70000);
  const to = btc.p2wpkh(phraseKey(PHRASES[0], 'regtest', "m/84'/1'/0'/0/0").key.publicKey, REGTEST).address;
  const preview = (await d.call('prepare_send', { recipients: [{ address: to, amount: 20000 }], feeRate: 2 })).ok;
  assert.deepEqual([preview.signatures, preview.required], [0, 1]);
  assert.deepEqual(await d.call('confirm_send', { password: PASSWORD, expectedAmount: preview.amount,
    expectedFee: preview.fee, expectedTxid: preview.txid }), { ok: { status: 'sent', txid: preview.txid, payjoin: null } });
  const pool = await (await fetch(`http://127.0.0.1:${server.ports.esplora}/mempool/txids`)).json();
  assert.ok(pool.includes(preview.txid));
  assert.deepEqual(await create({ blocks: 1, name: 'Nochmal' }), { err: 'Dieses Konto existiert bereits' });
  view = (await create({ blocks: 65535, name: 'Lang' })).ok;
  const long = view.accounts[2];
  assert.deepEqual(long.kind, { type: 'inheritance', blocks: 65535, role: 'owner' });
  const longText = text.replace('older(1)', 'older(65535)');
  assert.deepEqual(await receiveAddresses(d, 2), oracleAddresses(longText, 2));

  // An heir's own wallet takes the account over from its descriptor and spends once the timelock
  // has passed: the chain server checks the relative timelock against the coin's age.
  const h = await walletIn(t, join(root, 'heir'), 'regtest', { server: server.esploraUrl });
  view = (await create({ blocks: 2, name: 'Für h', heirKey: h.own })).ok;
  const forHeir = view.accounts.find((a) => a.name === 'Für h');
  const heirText = `wsh(or_d(pk(${d.own}/<0;1>/*),and_v(v:pkh(${h.own}/<0;1>/*),older(2))))`;
  assert.equal(storedDescriptor(dir, forHeir.id), `${heirText}#${desc.checksum(heirText)}`);
  const taken = (await h.call('import_account', { name: 'Erbe', descriptor: heirText, password: PASSWORD })).ok;
  assert.deepEqual(taken.accounts[1].kind, { type: 'inheritance', blocks: 2, role: 'heir' });
  const inherited = (await h.call('receive', { fresh: false })).ok.address;
  assert.equal(inherited, oracleAddresses(heirText, 1)[0]);
  await control(server, '/fund', { address: inherited, amount: 40000, confirm: true });
  await control(server, '/mine', { blocks: 1 });
  assert.equal((await freshSync(h)).balance.total, 40000);
  const heirSend = (await h.call('prepare_send', { recipients: [{ address: to, amount: 10000 }], feeRate: 2 })).ok;
  assert.deepEqual(await h.call('confirm_send', { password: PASSWORD, expectedAmount: heirSend.amount,
    expectedFee: heirSend.fee, expectedTxid: heirSend.txid }), { ok: { status: 'sent', txid: heirSend.txid, payjoin: null } });
  assert.equal(await h.close(), 0);

  // Twenty listed accounts: neither kind may be added.
  for (let i = view.accounts.length - 1; i < 20; i++)
    assert.ok((await d.call('create_standard', { name: `Konto ${i}`, password: PASSWORD })).ok);
  const full = [
    ['create_inheritance', { name: 'X', heirKey: heir.text, blocks: 7, password: PASSWORD }],
    ['create_multisig', { name: 'X', threshold: 2, keys: [heir.text], password: PASSWORD }],
  ];
  for (const [cmd, args] of full) assert.deepEqual(await d.call(cmd, args), { err: 'Zu viele Konten' }, cmd);
  assert.deepEqual(await d.call('lock'), { ok: null });
  for (const [cmd, args] of full) assert.deepEqual(await d.call(cmd, args), { err: 'Wallet ist gesperrt' }, cmd);
  assert.equal(await d.close(), 0);

  // On bitcoin the shortest is a month.
  const m = await walletIn(t, join(root, 'bitcoin'), 'bitcoin');
  const mainHeir = phraseKey(PHRASES[1], 'bitcoin');
  const mainCreate = (blocks) => m.call('create_inheritance', { name: 'Erbe', heirKey: mainHeir.text, blocks, password: PASSWORD });
  assert.deepEqual(await mainCreate(4319), { err: 'Zeitschloss muss mindestens einen Monat (4.320 Blöcke) betragen' });
  assert.deepEqual(await m.call('create_inheritance', { name: 'Erbe', heirKey: heir.text, blocks: 4320, password: PASSWORD }),
    { err: OTHER_NETWORK });
  view = (await mainCreate(4320)).ok;
  assert.deepEqual(view.accounts[1].kind, { type: 'inheritance', blocks: 4320, role: 'owner' });
  const mainText = `wsh(or_d(pk(${m.own}/<0;1>/*),and_v(v:pkh(${mainHeir.text}/<0;1>/*),older(4320))))`;
  assert.deepEqual(await receiveAddresses(m, 2), oracleAddresses(mainText, 2, desc.networks.bitcoin));
  assert.equal(await m.close(), 0);
});

test('key codes of a pasted key or descriptor, the own key marked', async (t) => {
  const d = await walletIn(t, join(tempDir(t, 'tarnovell-shared-'), 'data'));
  const own = d.own;
  const ownCode = (await d.call('list_accounts')).ok.cosigner_code;
  const [b, c] = PHRASES.map((p) => phraseKey(p));
  const codes = async (input) => {
    const r = await d.call('key_codes', { input });
    return 'ok' in r ? r.ok : r.err;
  };
  const codeOf = async (key) => (await codes(key))[0].code;
  const [bCode, cCode] = [await codeOf(b.text), await codeOf(c.text)];
  for (const code of [ownCode, bCode, cCode]) assert.match(code, /^[0-9A-HJKMNP-TV-Z]{4}(-[0-9A-HJKMNP-TV-Z]{4}){3}$/);
  assert.equal(new Set([ownCode, bCode, cCode]).size, 3);
  // The same key under another origin is another key.
  const relabelled = b.text.replace(/^\[[0-9a-f]{8}/, '[00000000');
  assert.notEqual(await codeOf(relabelled), bCode);
  const hardenedH = b.text.replace(/'/g, 'h');

  const multi = `wsh(sortedmulti(2,${[c.text, own, b.text].map((k) => `${k}/<0;1>/*`).join(',')}))`;
  const checked = `${multi}#${desc.checksum(multi)}`;
  const wrongSum = `${multi}#${desc.checksum(multi).split('').reverse().join('')}`;
  const tpubOnly = (k) => k.slice(k.indexOf(']') + 1);
  const mainnet = phraseKey(PHRASES[0], 'bitcoin').text;
  const mine = (code) => ({ code, mine: true });
  const theirs = (code) => ({ code, mine: false });
  for (const [what, input, want] of [
    ['the own key', own, [mine(ownCode)]],
    ['the own key with a line break', `${own}\n`, [mine(ownCode)]],
    ['another key', b.text, [theirs(bCode)]],
    ['hardened steps written with h', hardenedH, [theirs(bCode)]],
    ['a multisig in its order of keys', multi, [theirs(cCode), mine(ownCode), theirs(bCode)]],
    ['with its checksum', checked, [theirs(cCode), mine(ownCode), theirs(bCode)]],
    ['over lines, with blanks and tabs', multi.replace(/,/g, ',\n\t ').replace('(2', '( 2'), [theirs(cCode), mine(ownCode), theirs(bCode)]],
    ['a key twice', `wsh(multi(1,${own}/0/*,${own}/1/*,${b.text}/0/*))`, [mine(ownCode), theirs(bCode)]],
    ['keys without origin', `wsh(multi(1,${tpubOnly(b.text)}/0/*,${tpubOnly(c.text)}/0/*))`, []],
    ['a wrong checksum', wrongSum, NOT_DESCRIPTOR],
    ['a key with /0/*', `${b.text}/0/*`, NOT_DESCRIPTOR],
    ['a key without origin', tpubOnly(b.text), NOT_DESCRIPTOR],
    ['a mainnet key alone', mainnet, NOT_DESCRIPTOR],
    ['mainnet keys in a descriptor', `wsh(sortedmulti(1,${mainnet}/<0;1>/*,${own}/<0;1>/*))`, OTHER_NETWORK],
    ['a depth that does not fit the origin', `wpkh([${b.text.slice(1, 9)}/48'/1']${b.key.publicExtendedKey}/0/*)`, DEPTH],
    ['garbage', 'hello world', NOT_DESCRIPTOR],
    ['nothing', '', NOT_DESCRIPTOR],
  ]) assert.deepEqual(await codes(input), want, what);

  assert.deepEqual(await d.call('lock'), { ok: null });
  assert.deepEqual(await d.call('key_codes', { input: own }), { err: 'Wallet ist gesperrt' });
  assert.equal(await d.close(), 0);
});
