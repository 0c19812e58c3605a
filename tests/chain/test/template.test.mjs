import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { fundedCoin, newKey, spendTo, startServer } from './helpers.mjs';

const repeat = (count, amount) => Array.from({ length: count }, () => ({ amount }));

describe('block templates', () => {
  let h;
  let key;
  before(async () => {
    h = await startServer({ initialBlocks: 101 });
    key = newKey();
  });
  after(async () => {
    await h.server.close();
  });

  const send = async (spend) => assert.deepEqual(await h.broadcastEsplora(spend.hex), { status: 200, text: spend.txid });
  // A spend of coin to one output paying rate sat/vB (one P2WPKH input and output: 110 vB).
  const atRate = (coin, rate) => spendTo(key, [coin], [{ amount: coin.amount - 110 * rate }]);

  test('a block takes packages by ancestor fee rate, parents before children', async () => {
    const coins = [];
    for (let i = 0; i < 4; i++) coins.push(await fundedCoin(h, key, 100_000));
    const low = atRate(coins[0], 1);
    const parent = atRate(coins[1], 1);
    const high = atRate(coins[2], 50);
    const mid = atRate(coins[3], 10);
    const child = atRate(parent.outputs[0], 150); // with its parent: about 75 sat/vB
    for (const s of [low, parent, high, mid, child]) await send(s);
    const { hashes } = await h.control('POST', '/mine', {});
    const txids = await h.esploraJson(`/block/${hashes[0]}/txids`);
    assert.deepEqual(txids.slice(1), [parent.txid, child.txid, high.txid, mid.txid, low.txid]);
  });

  test('a full block leaves the lowest fee rate waiting, whatever came first', async () => {
    // Eleven transactions of about 93 kvB: ten fill a block.
    const coins = [];
    for (let i = 0; i < 11; i++) coins.push(await fundedCoin(h, key, 3_000 * 330 + 1_200_000));
    const big = coins.map((coin, i) => spendTo(key, [coin], repeat(3_000, 330).concat([{ amount: coin.amount - 990_000 - 93_200 * (i + 1) }])));
    for (const s of big) await send(s);
    await h.control('POST', '/mine', {});
    assert.deepEqual(await h.esploraJson('/mempool/txids'), [big[0].txid]);
    await h.control('POST', '/mine', {});
    assert.deepEqual(await h.esploraJson('/mempool/txids'), []);
  });
});
