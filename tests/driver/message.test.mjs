// Signed messages and the SeedQR through the real dispatcher on a restored vault. Signatures are
// checked by bitcoinjs-message (and made by it for the legacy and wrapped forms), keys and
// addresses come from @scure/bip32 and @scure/btc-signer; the SeedQR image is rasterised by
// rsvg-convert and read back by jsQR against the SeedQR format's published vectors.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { PASSWORD, startDriver, tempDir } from './driver.mjs';

const oracle = createRequire(new URL('../oracle/package.json', import.meta.url));
const { HDKey } = await import(oracle.resolve('@scure/bip32'));
const bip39 = await import(oracle.resolve('@scure/bip39'));
const btc = await import(oracle.resolve('@scure/btc-signer'));
const bitcoinMessage = oracle('bitcoinjs-message');
const jsQR = oracle('jsqr');
const { PNG } = oracle('pngjs');

const REGTEST = { ...btc.TEST_NETWORK, bech32: 'bcrt' };
const VECTORS = JSON.parse(readFileSync(new URL('../fixtures/commands/seedqr_vectors.json', import.meta.url))).vectors;
const PHRASE = VECTORS[3].phrase; // 12 words
const LOCKED = 'Wallet ist gesperrt';
const FORMAT = 'Signatur hat ein unbekanntes Format';
const LENGTH = 'Nachricht ist leer oder zu lang';

async function restore(d, phrase, network = 'regtest') {
  assert.deepEqual(await d.call('restore_wallet', { phrase, passphrase: '', password: PASSWORD, network }), { ok: null });
}

// The key of m/84'/c'/0'/chain/index, derived by @scure/bip32.
function keyAt(phrase, coin, chain, index) {
  const master = HDKey.fromMasterSeed(bip39.mnemonicToSeedSync(phrase, ''));
  return master.derive(`m/84'/${coin}'/0'/${chain}/${index}`);
}

test('sign_message: receive and change keys, checked by bitcoinjs-message; verify_message and its refusals', async (t) => {
  const d = startDriver(join(tempDir(t, 'tarnovell-message-'), 'data'));
  t.after(() => d.kill());
  const args = (address, message) => ({ password: PASSWORD, address, message });
  assert.deepEqual(await d.call('sign_message', args('bcrt1qxyz', 'x')), { err: LOCKED });
  assert.deepEqual(await d.call('verify_message', { address: 'x', message: 'x', signature: 'x' }), { err: LOCKED });
  await restore(d, PHRASE);

  const receive = (await d.call('receive', { fresh: false })).ok.address;
  const recvKey = keyAt(PHRASE, 1, 0, 0);
  assert.equal(receive, btc.p2wpkh(recvKey.publicKey, REGTEST).address);
  const changeKey = keyAt(PHRASE, 1, 1, 3);
  const change = btc.p2wpkh(changeKey.publicKey, REGTEST).address;

  const message = 'Tarnovell gehört mir – 2026';
  for (const [address, key] of [[receive, recvKey], [change, changeKey]]) {
    const r = await d.call('sign_message', args(address, message));
    assert.ok('ok' in r, JSON.stringify(r));
    const sig = Buffer.from(r.ok, 'base64');
    assert.equal(sig.length, 65);
    assert.ok(sig[0] >= 39 && sig[0] <= 42, `header ${sig[0]}`);
    assert.ok(bitcoinMessage.verify(message, address, r.ok));
    assert.ok(!bitcoinMessage.verify(message + ' ', address, r.ok));
    // RFC 6979: the independent signer gives the same bytes.
    const theirs = bitcoinMessage.sign(message, Buffer.from(key.privateKey), true, { segwitType: 'p2wpkh' });
    assert.equal(r.ok, theirs.toString('base64'));
  }

  const sig = (await d.call('sign_message', args(receive, message))).ok;
  const verify = (address, msg, signature) => d.call('verify_message', { address, message: msg, signature });
  assert.deepEqual(await verify(receive, message, sig), { ok: true });
  assert.deepEqual(await verify(`  ${receive}\n`, message, sig), { ok: true });
  assert.deepEqual(await verify(change, message, sig), { ok: false });
  assert.deepEqual(await verify(receive, message + ' ', sig), { ok: false });
  const pasted = `\n ${sig.slice(0, 30)}\n${sig.slice(30, 60)} \t${sig.slice(60)}\r\n`;
  assert.deepEqual(await verify(receive, message, pasted), { ok: true });

  // Signatures from the independent signer: a compressed legacy header proves the segwit
  // address of the key, an uncompressed one does not; the wrapped form proves its P2SH address.
  const priv = Buffer.from(recvKey.privateKey);
  const legacy = bitcoinMessage.sign(message, priv, true).toString('base64');
  const uncompressed = bitcoinMessage.sign(message, priv, false).toString('base64');
  const wrapped = bitcoinMessage.sign(message, priv, true, { segwitType: 'p2sh(p2wpkh)' }).toString('base64');
  const shAddress = btc.p2sh(btc.p2wpkh(recvKey.publicKey, REGTEST), REGTEST).address;
  const pkhAddress = btc.p2pkh(recvKey.publicKey, REGTEST).address;
  assert.ok(Buffer.from(legacy, 'base64')[0] >= 31 && Buffer.from(legacy, 'base64')[0] <= 34);
  assert.ok(Buffer.from(uncompressed, 'base64')[0] <= 30);
  assert.ok(Buffer.from(wrapped, 'base64')[0] >= 35 && Buffer.from(wrapped, 'base64')[0] <= 38);
  for (const [address, signature, want] of [[receive, legacy, true], [pkhAddress, legacy, true],
    [receive, uncompressed, false], [shAddress, wrapped, true], [shAddress, sig, true], [pkhAddress, sig, true]]) {
    assert.deepEqual(await verify(address, message, signature), { ok: want }, `${address} ${signature}`);
  }

  // Refusals, each with its text.
  const raw = Buffer.from(sig, 'base64');
  const withHeader = (h) => Buffer.concat([Buffer.from([h]), raw.subarray(1)]).toString('base64');
  const highR = Buffer.concat([raw.subarray(0, 1), Buffer.alloc(32, 0xff), raw.subarray(33)]).toString('base64');
  const zeroR = Buffer.concat([raw.subarray(0, 1), Buffer.alloc(32), raw.subarray(33)]).toString('base64');
  const zeroS = Buffer.concat([raw.subarray(0, 33), Buffer.alloc(32)]).toString('base64');
  for (const [a, m, s, err] of [
    ['1F3sAm6ZtwLAUnj7d38pGFxtP3RVEvtsbV', message, sig, 'Adresse gehört zu einem anderen Netzwerk'],
    ['bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4', '', 'x', 'Adresse gehört zu einem anderen Netzwerk'],
    ['bcrt1qnotanaddress', message, sig, 'Das ist keine gültige Bitcoin-Adresse'],
    [receive, message, sig.replace(/=+$/, ''), FORMAT],
    [receive, message, 'not base64 at all!', FORMAT],
    [receive, message, raw.subarray(0, 64).toString('base64'), FORMAT],
    [receive, message, withHeader(26), FORMAT],
    [receive, message, withHeader(43), FORMAT],
    [receive, message, highR, FORMAT],
    [receive, message, zeroR, FORMAT],
    [receive, message, zeroS, FORMAT],
    [receive, '', sig, LENGTH],
    [receive, 'x'.repeat(10001), sig, LENGTH],
  ]) assert.deepEqual(await verify(a, m, s), { err }, `${a} ${m.slice(0, 10)} ${s}`);

  // Lengths: 10000 bytes sign, one more or none is refused only once the password is right.
  const long = 'ü'.repeat(5000);
  const longSig = (await d.call('sign_message', args(receive, long))).ok;
  assert.ok(bitcoinMessage.verify(long, receive, longSig));
  assert.deepEqual(await d.call('sign_message', { ...args(receive, ''), password: 'not the password' }), { err: 'Falsches Passwort' });
  for (const m of ['', long + 'x']) assert.deepEqual(await d.call('sign_message', args(receive, m)), { err: LENGTH });
  assert.deepEqual(await d.call('sign_message', { address: receive, message }),
    { err: 'Befehl sign_message: Angabe „password“ fehlt' });

  // Addresses that are not the main account's, or not addresses at all.
  const stranger = btc.p2wpkh(keyAt(PHRASE, 1, 0, 500).publicKey, REGTEST).address;
  for (const [a, err] of [[stranger, 'Diese Adresse gehört nicht zu deiner Wallet'],
    [shAddress, 'Diese Adresse gehört nicht zu deiner Wallet'],
    ['1F3sAm6ZtwLAUnj7d38pGFxtP3RVEvtsbV', 'Adresse gehört zu einem anderen Netzwerk'],
    ['hello', 'Das ist keine gültige Bitcoin-Adresse']]) {
    assert.deepEqual(await d.call('sign_message', args(a, message)), { err }, a);
  }

  // Only the main account signs.
  const jar = (await d.call('create_jar', { name: 'Topf', goal: 100000, password: PASSWORD })).ok.accounts[1];
  assert.ok((await d.call('select_account', { id: jar.id })).ok);
  assert.deepEqual(await d.call('sign_message', args(receive, message)), { err: 'Nachrichten signieren geht nur im Hauptkonto' });
  assert.deepEqual(await verify(receive, message, sig), { ok: true });
  assert.ok((await d.call('select_account', { id: 'main' })).ok);
  assert.deepEqual(await d.call('lock'), { ok: null });
  assert.deepEqual(await verify(receive, message, sig), { err: LOCKED });
  assert.equal(await d.close(), 0);
});

// The example of the bitcoinjs-message documentation, on a mainnet wallet.
test('verify_message accepts a published mainnet signature', async (t) => {
  const d = startDriver(join(tempDir(t, 'tarnovell-message-'), 'data'));
  t.after(() => d.kill());
  await restore(d, PHRASE, 'bitcoin');
  const example = ['1F3sAm6ZtwLAUnj7d38pGFxtP3RVEvtsbV', 'This is an example of a signed message.',
    'H9L5yLFjti0QTHhPyFrZCT1V/MMnBtXKmoiKDZ78NDBjERki6ZTQZdSMCtkgoNmp17By9ItJr8o7ChX0XxY91nk='];
  const verify = ([address, message, signature]) => d.call('verify_message', { address, message, signature });
  assert.deepEqual(await verify(example), { ok: true });
  assert.deepEqual(await verify([example[0], example[1] + '!', example[2]]), { ok: false });
  const regtestAddress = btc.p2wpkh(keyAt(PHRASE, 1, 0, 0).publicKey, REGTEST).address;
  assert.deepEqual(await verify([regtestAddress, ...example.slice(1)]),
    { err: 'Adresse gehört zu einem anderen Netzwerk' });
  assert.equal(await d.close(), 0);
});

// The data URL drawn by rsvg-convert, then read by jsQR.
function scan(dataUrl, dir) {
  const prefix = 'data:image/svg+xml;base64,';
  assert.ok(dataUrl.startsWith(prefix));
  const svg = join(dir, 'seed.svg');
  writeFileSync(svg, Buffer.from(dataUrl.slice(prefix.length), 'base64'));
  const png = PNG.sync.read(execFileSync('rsvg-convert', ['--format', 'png', svg]));
  rmSync(svg);
  const code = jsQR(new Uint8ClampedArray(png.data), png.width, png.height);
  assert.ok(code, 'no QR code found');
  // The four-module border is white.
  const m = png.width / (code.version * 4 + 17 + 8);
  for (let x = 0; x < png.width; x += 1) {
    for (const y of [0, Math.floor(4 * m) - 1]) assert.equal(png.data[(y * png.width + x) * 4], 255);
  }
  return { code, width: png.width, height: png.height };
}

test('seed_qr: the published SeedQR digits, scanned back from the image', async (t) => {
  const root = tempDir(t, 'tarnovell-message-');
  const d = startDriver(join(root, 'data'));
  t.after(() => d.kill());
  assert.deepEqual(await d.call('seed_qr', { password: PASSWORD }), { err: LOCKED });
  for (const [v, version, width] of [[VECTORS[3], 2, 264], [VECTORS[0], 3, 259]]) {
    await restore(d, v.phrase);
    assert.deepEqual(await d.call('seed_qr', { password: 'not the password' }), { err: 'Falsches Passwort' });
    assert.deepEqual(await d.call('seed_qr', {}), { err: 'Befehl seed_qr: Angabe „password“ fehlt' });
    const r = await d.call('seed_qr', { password: PASSWORD });
    assert.ok('ok' in r, JSON.stringify(r));
    const { code, width: w, height: h } = scan(r.ok, root);
    assert.equal(code.data, v.digits);
    assert.deepEqual(code.chunks.map((c) => c.type), ['numeric']);
    assert.deepEqual([code.version, w, h], [version, width, width]);
    assert.deepEqual(await d.call('wipe', { password: PASSWORD }), { ok: null });
  }
  assert.equal(await d.close(), 0);
});
