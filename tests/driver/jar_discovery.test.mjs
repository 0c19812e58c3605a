// Jar discovery through the real dispatcher against the regtest chain server: a wallet restored
// from a phrase whose jars were paid at m/84'/1'/n' (addresses made by @scure/bip32 and
// @scure/btc-signer) finds exactly the used ones up to three unused numbers in a row, skips the
// numbers its accounts use, never lists a jar twice, and adds nothing when the server fails or
// the account list is refused.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { clearRequests, control, heldBy, PASSWORD, tempDir, walletOn } from './driver.mjs';
import { startTestServer } from '../chain/test_server.mjs';

const oracle = createRequire(new URL('../oracle/package.json', import.meta.url));
const { HDKey } = await import(oracle.resolve('@scure/bip32'));
const bip39 = await import(oracle.resolve('@scure/bip39'));
const btc = await import(oracle.resolve('@scure/btc-signer'));
const REGTEST = { ...btc.TEST_NETWORK, bech32: 'bcrt' };
const REGTEST_VERSIONS = { private: 0x04358394, public: 0x043587cf };

const PHRASE = 'legal winner thank year wave sausage worth useful legal winner thank yellow';
const ONE_BTC = 100000000;

const master = HDKey.fromMasterSeed(bip39.mnemonicToSeedSync(PHRASE, ''), REGTEST_VERSIONS);
const fingerprint = master.fingerprint.toString(16).padStart(8, '0');
// The P2WPKH output of jar n at chain (0 receive, 1 change) and index i.
const output = (n, chain, i) =>
  btc.p2wpkh(master.derive(`m/84'/1'/${n}'/${chain}/${i}`).publicKey, REGTEST);
const descriptorOf = (n) => `wpkh([${fingerprint}/84'/1'/${n}']${master.derive(`m/84'/1'/${n}'`).publicExtendedKey}/<0;1>/*)`;
const scripthash = (script) => Buffer.from(createHash('sha256').update(script).digest()).reverse().toString('hex');

const rows = (view) => view.accounts.map((a) => [a.name, a.kind, a.balance]);
const jar = (n, name = `Topf ${n}`, goal = ONE_BTC) => [name, { type: 'jar', index: n, goal }, 0];
const standard = (name, n) => [name, { type: 'standard', index: n }, 0];
const main = ['Hauptkonto', { type: 'main' }, 0];

test('the used jars of a restored phrase are found and added once', async (t) => {
  const root = tempDir(t, 'tarnovell-jars-');
  const server = await startTestServer({ initialBlocks: 101 }, t);
  const widgetFile = join(root, 'widget.json');
  const { d, dir } = await walletOn(t, root, 'data', server.esploraUrl, PHRASE.split(' '),
    { settings: { widget: true, widget_amounts: true }, args: ['--widget-file', widgetFile] });
  const listFile = () => JSON.parse(readFileSync(join(dir, 'accounts-regtest.json'), 'utf8'));

  // Jar 1 paid at its first address, jar 4 only on its change chain, jar 8 at its fourth address
  // (past the three unused numbers 5, 6 and 7).
  await control(server, '/fund', { address: output(1, 0, 0).address, amount: 50000 });
  await control(server, '/fund', { address: output(4, 1, 0).address, amount: 20000 });
  await control(server, '/fund', { address: output(8, 0, 3).address, amount: 7000 });
  await control(server, '/mine', { blocks: 1 });

  assert.ok((await d.call('discover_jars', {})).err.startsWith('Befehl discover_jars: Angabe „password“ fehlt'));
  assert.deepEqual(await d.call('discover_jars', { password: 'not the password' }), { err: 'Falsches Passwort' });

  // The server failing on jar 3 after jar 1 was found: the failure is the answer, nothing added.
  await control(server, '/faults', { protocol: 'esplora', match: `/scripthash/${scripthash(output(3, 0, 0).script)}`, kind: 'status', status: 500 });
  assert.deepEqual(await d.call('discover_jars', { password: PASSWORD }), { err: 'Server nicht erreichbar – Verbindung prüfen' });
  assert.deepEqual(rows((await d.call('list_accounts')).ok), [main]);
  assert.ok(!existsSync(join(dir, 'accounts-regtest.json')));
  await control(server, '/faults', undefined, 'DELETE');

  // 1 used, 2 and 3 not, 4 used, then 5, 6 and 7 unused end the search before 8.
  let view = (await d.call('discover_jars', { password: PASSWORD })).ok;
  assert.equal(view.active, 'main');
  assert.deepEqual(rows(view), [main, jar(1), jar(4)]);
  assert.deepEqual(listFile().accounts.map((a) => a.descriptor.split('#')[0]), [descriptorOf(1), descriptorOf(4)]);
  assert.deepEqual(JSON.parse(readFileSync(widgetFile, 'utf8')).jars.map((j) => [j.id, j.name, j.goal]),
    [['1', 'Topf 1', ONE_BTC], ['4', 'Topf 4', ONE_BTC]]);
  // They are the paid jars: their next synchronisation brings the payments.
  assert.deepEqual(await d.call('sync_jars'), { ok: null });
  assert.deepEqual((await d.call('list_accounts')).ok.accounts.map((a) => a.balance), [0, 50000, 20000]);

  copyFileSync(join(dir, 'accounts-regtest.json'), join(root, 'older-list.json'));

  // Again: the listed jars are skipped, nothing new is found and nothing is written.
  const generation = listFile().generation;
  view = (await d.call('discover_jars', { password: PASSWORD })).ok;
  assert.deepEqual(view.accounts.map((a) => a.name), ['Hauptkonto', 'Topf 1', 'Topf 4']);
  assert.equal(listFile().generation, generation);

  // Standard accounts take 2, 3 and 5; a number in use breaks the run of unused ones, so the
  // search now reaches 8.
  for (const name of ['Zwei', 'Drei', 'Fünf']) assert.ok((await d.call('create_standard', { name, password: PASSWORD })).ok);
  assert.ok((await d.call('select_account', { id: 'main' })).ok);
  view = (await d.call('discover_jars', { password: PASSWORD })).ok;
  assert.equal(view.active, 'main');
  assert.deepEqual(rows(view).map((r) => r.slice(0, 2)),
    [main, jar(1), jar(4), standard('Zwei', 2), standard('Drei', 3), standard('Fünf', 5), jar(8)].map((r) => r.slice(0, 2)));

  // A jar another command adds while the search waits for the server is not added twice.
  await control(server, '/fund', { address: output(6, 0, 0).address, amount: 3000 });
  await control(server, '/mine', { blocks: 1 });
  await clearRequests(server, 'esplora');
  await control(server, '/faults', { protocol: 'esplora', match: '', kind: 'delay', ms: 8000, count: 1 });
  const racing = d.call('discover_jars', { password: PASSWORD });
  await heldBy(server, 'esplora');
  const created = (await d.call('create_jar', { name: 'Sechs', goal: 5000, password: PASSWORD })).ok;
  assert.deepEqual(created.accounts.at(-1).kind, { type: 'jar', index: 6, goal: 5000 });
  view = (await racing).ok;
  assert.ok(view, 'the search ends well');
  assert.deepEqual(view.accounts.filter((a) => a.kind.index === 6).map((a) => a.name), ['Sechs']);
  assert.equal(view.accounts.length, 8);
  assert.equal(listFile().accounts.length, 7);

  assert.deepEqual(await d.call('lock'), { ok: null });
  assert.deepEqual(await d.call('discover_jars', { password: PASSWORD }), { err: 'Wallet ist gesperrt' });
  assert.deepEqual(await d.call('discover_jars', { password: 'not the password' }), { err: 'Falsches Passwort' });
  // An older list put back is refused at unlocking; no jar is added to it.
  copyFileSync(join(root, 'older-list.json'), join(dir, 'accounts-regtest.json'));
  assert.deepEqual(await d.call('unlock', { password: PASSWORD }), { ok: null });
  assert.ok((await d.call('list_accounts')).ok.error);
  assert.deepEqual(await d.call('discover_jars', { password: PASSWORD }), { err: 'Kontenliste ist gesperrt' });
  assert.deepEqual(readFileSync(join(dir, 'accounts-regtest.json')), readFileSync(join(root, 'older-list.json')));
  assert.equal(await d.close(), 0);
});
