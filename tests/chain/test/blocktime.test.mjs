import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import * as bitcoin from 'bitcoinjs-lib';
import { fundedCoin, newKey, spendP2wpkh, startServer } from './helpers.mjs';

const rpcMessage = (body) => JSON.parse(body.replace(/^sendrawtransaction RPC error: /, '')).message;
const now = () => Math.floor(Date.now() / 1000);
const median = (times) => [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)];

describe('block times', () => {
  let h;
  let electrum;
  before(async () => {
    h = await startServer({ initialBlocks: 101 });
    electrum = await h.electrum();
  });
  after(async () => {
    electrum.close();
    await h.server.close();
  });

  test('fast blocks keep the clock time above the median time past, so a time lock matures with the clock', async () => {
    await h.control('POST', '/mine', { blocks: 60 });
    const { hex, count } = await electrum.call('blockchain.block.headers', 0, 2016);
    const times = Array.from({ length: count }, (_, i) => bitcoin.Block.fromHex(hex.slice(i * 160, (i + 1) * 160)).timestamp);
    for (let i = 1; i < count; i++) assert.ok(times[i] > median(times.slice(Math.max(0, i - 11), i)), `block ${i} above the median time past`);
    // 161 blocks in a second or two: the median rule lifts the time once every six blocks.
    assert.ok(times[count - 1] <= now() + 30, `tip ${times[count - 1] - now()} s ahead of the clock`);

    const key = newKey();
    const lock = now() + 600;
    const locked = spendP2wpkh(key, await fundedCoin(h, key, 50_000), { lockTime: lock });
    await h.control('POST', '/mine', { blocks: 30 });
    assert.equal(rpcMessage((await h.broadcastEsplora(locked.hex)).text), 'non-final');
    // Six blocks after the lock carry the median past it.
    await h.control('POST', '/mine', { blocks: 6, time: lock + 100 });
    assert.deepEqual(await h.broadcastEsplora(locked.hex), { status: 200, text: locked.txid });
  });

  test('a chosen time more than two hours ahead is refused, one below the median time past raised above it', async () => {
    await assert.rejects(h.control('POST', '/mine', { time: now() + 2 * 3600 + 60 }), /time-too-new/);
    const chain = h.server.chain;
    const before = chain.height;
    const mtp = chain.medianTimePast(chain.height);
    await h.control('POST', '/mine', { time: 1_000 });
    assert.equal(chain.height, before + 1);
    assert.equal(chain.tip.time, mtp + 1);
  });
});
