// Fee suggestions and recent blocks through the real dispatcher, for a wallet on the regtest
// chain server, first with its Esplora API as the server and then with its Electrum port; the
// expected answers come from the chain server's own tables and block list.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startTestServer } from '../chain/test_server.mjs';
import { PASSWORD, startDriver, tempDir } from './driver.mjs';

function useServer(dir, server) {
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  writeFileSync(join(dir, 'settings.json'), JSON.stringify({ server, tor: false }), { mode: 0o600 });
}

async function serverBlocks(chain) {
  const list = await (await fetch(`http://127.0.0.1:${chain.ports.esplora}/blocks`)).json();
  return list.slice(0, 8);
}

test('fees and recent_blocks over Esplora and Electrum', async (t) => {
  const chain = await startTestServer({ initialBlocks: 12 }, t);
  const root = tempDir(t, 'tarnovell-chain-info-');
  chain.market.setFees({
    estimates: { 1: 87.3, 2: 60.1, 6: 20.02, 144: 3.5 },
    electrum: { 2: 0.000189, 6: 0.00005, 25: 0.00001234 },
  });
  const dir = join(root, 'data');

  useServer(dir, chain.esploraUrl);
  let d = startDriver(dir);
  assert.deepEqual(await d.call('fees'), { err: 'Wallet ist gesperrt' });
  assert.deepEqual(await d.call('recent_blocks'), { err: 'Wallet ist gesperrt' });
  await d.call('generate_mnemonic', { words: 12 });
  assert.deepEqual(await d.call('create_wallet', { password: PASSWORD, network: 'regtest', passphrase: '' }), { ok: null });
  const fees = await d.call('fees');
  assert.deepEqual(fees, { ok: { fast: 87.3, normal: 20.1, slow: 3.5 } });
  assert.deepEqual(Object.keys(fees.ok), ['fast', 'normal', 'slow']);
  const blocks = await serverBlocks(chain);
  assert.equal(blocks.length, 8);
  assert.deepEqual(await d.call('recent_blocks'), {
    ok: blocks.map((b) => ({ height: b.height, time: b.timestamp, tx_count: b.tx_count, fullness: Math.min(b.weight / 4e6, 1) })),
  });
  assert.equal(await d.close(), 0);

  useServer(dir, chain.electrumUrl);
  d = startDriver(dir);
  assert.deepEqual(await d.call('unlock', { password: PASSWORD }), { ok: null });
  assert.deepEqual(await d.call('fees'), { ok: { fast: 18.9, normal: 5, slow: 1.3 } });
  assert.deepEqual(await d.call('recent_blocks'), {
    ok: blocks.map((b) => ({ height: b.height, time: b.timestamp, tx_count: null, fullness: null })),
  });
  chain.market.setFees({ estimates: {}, electrum: null });
  assert.deepEqual(await d.call('fees'), { ok: { fast: 1, normal: 1, slow: 1 } });
  assert.equal(await d.close(), 0);
});
