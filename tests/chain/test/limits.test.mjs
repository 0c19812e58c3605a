import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { fundedCoin, newKey, spendTo, startServer } from './helpers.mjs';

const rpcMessage = (body) => JSON.parse(body.replace(/^sendrawtransaction RPC error: /, '')).message;
const repeat = (count, amount) => Array.from({ length: count }, () => ({ amount }));

describe('unconfirmed chain limits and TRUC', () => {
  let h;
  let key;
  const send = async (spend) => {
    const answer = await h.broadcastEsplora(spend.hex);
    return answer.status === 200 ? 'accepted' : rpcMessage(answer.text);
  };
  const inMempool = (spend) => h.server.chain.mempool.has(spend.txid);
  before(async () => {
    h = await startServer({ initialBlocks: 101 });
    key = newKey();
  });
  after(async () => {
    await h.server.close();
  });

  test('a parent takes 24 children and one more by the carve-out; the 26th is refused, a replacement of one still fits', async () => {
    const parent = spendTo(key, [await fundedCoin(h, key, 1_000_000)], repeat(27, 30_000));
    assert.equal(await send(parent), 'accepted');
    const children = parent.outputs.map((coin) => spendTo(key, [coin], [{ amount: 29_000 }]));
    for (const child of children.slice(0, 25)) assert.equal(await send(child), 'accepted');
    assert.equal(await send(children[25]), `too-long-mempool-chain, too many descendants for tx ${parent.txid} [limit: 25]`);
    const bumped = spendTo(key, [parent.outputs[3]], [{ amount: 28_000 }]);
    assert.equal(await send(bumped), 'accepted');
    assert.equal(inMempool(children[3]), false);
    await h.control('POST', '/mine', {});
  });

  test('a chain of 25 unconfirmed transactions is the longest', async () => {
    let coin = await fundedCoin(h, key, 100_000);
    for (let i = 0; i < 25; i++) {
      const link = spendTo(key, [coin], [{ amount: coin.amount - 200 }]);
      assert.equal(await send(link), 'accepted', `link ${i + 1}`);
      [coin] = link.outputs;
    }
    const last = spendTo(key, [coin], [{ amount: coin.amount - 200 }]);
    assert.equal(await send(last), 'too-long-mempool-chain, too many unconfirmed ancestors [limit: 25]');
    await h.control('POST', '/mine', {});
  });

  test('101 kvB of descendants and of ancestors at most', async () => {
    // Two large parents (about 59 and 47 kvB) with spendable first outputs.
    const big1 = spendTo(key, [await fundedCoin(h, key, 3_000_000)], [{ amount: 1_500_000 }, { amount: 100_000 }, ...repeat(1900, 330)]);
    const big2 = spendTo(key, [await fundedCoin(h, key, 3_000_000)], [{ amount: 100_000 }, ...repeat(1500, 330)]);
    assert.equal(await send(big1), 'accepted');
    assert.equal(await send(big2), 'accepted');
    const bigChild = spendTo(key, [big1.outputs[0]], repeat(1450, 330));
    assert.ok(big1.vsize + bigChild.vsize > 101_000 && bigChild.vsize < 101_000);
    assert.equal(await send(bigChild), `too-long-mempool-chain, exceeds descendant size limit for tx ${big1.txid} [limit: 101000]`);
    const joint = spendTo(key, [big1.outputs[1], big2.outputs[0]], [{ amount: 190_000 }]);
    assert.equal(await send(joint), 'too-long-mempool-chain, exceeds ancestor size limit [limit: 101000]');
    const small = spendTo(key, [big1.outputs[0]], repeat(10, 100_000));
    assert.equal(await send(small), 'accepted');
    await h.control('POST', '/mine', {});
  });

  test('version 3: TRUC inheritance, sizes, one child and sibling eviction', async () => {
    const named = (s) => `${s.txid} (wtxid=${s.wtxid})`;
    const v2parent = spendTo(key, [await fundedCoin(h, key, 100_000)], [{ amount: 99_000 }]);
    const v3parent = spendTo(key, [await fundedCoin(h, key, 100_000)], [{ amount: 49_000 }, { amount: 50_000 }], { version: 3 });
    assert.equal(await send(v2parent), 'accepted');
    assert.equal(await send(v3parent), 'accepted');

    const v3FromV2 = spendTo(key, v2parent.outputs, [{ amount: 98_000 }], { version: 3 });
    assert.equal(await send(v3FromV2), `TRUC-violation, version=3 tx ${named(v3FromV2)} cannot spend from non-version=3 tx ${named(v2parent)}`);
    const v2FromV3 = spendTo(key, [v3parent.outputs[0]], [{ amount: 48_000 }]);
    assert.equal(await send(v2FromV3), `TRUC-violation, non-version=3 tx ${named(v2FromV3)} cannot spend from version=3 tx ${named(v3parent)}`);
    const heavyChild = spendTo(key, [v3parent.outputs[0]], repeat(33, 1_000), { version: 3 });
    assert.equal(await send(heavyChild), `TRUC-violation, version=3 child tx ${named(heavyChild)} is too big: ${heavyChild.vsize} > 1000 virtual bytes`);

    const child = spendTo(key, [v3parent.outputs[0]], [{ amount: 48_800 }], { version: 3 });
    assert.equal(await send(child), 'accepted');
    const grandchild = spendTo(key, child.outputs, [{ amount: 48_600 }], { version: 3 });
    assert.equal(await send(grandchild), `TRUC-violation, tx ${named(grandchild)} would have too many ancestors`);

    // A second child replaces the first only when it pays for it under the replacement rules.
    const cheapSibling = spendTo(key, [v3parent.outputs[1]], [{ amount: 49_800 }], { version: 3 });
    assert.match(await send(cheapSibling), new RegExp(`^insufficient fee \\(including sibling eviction\\), rejecting replacement ${cheapSibling.txid}; new feerate`));
    const sibling = spendTo(key, [v3parent.outputs[1]], [{ amount: 49_000 }], { version: 3 });
    assert.equal(await send(sibling), 'accepted');
    assert.deepEqual([inMempool(child), inMempool(sibling)], [false, true]);

    const heavy = spendTo(key, [await fundedCoin(h, key, 1_000_000)], repeat(330, 2_000), { version: 3 });
    assert.equal(await send(heavy), `TRUC-violation, version=3 tx ${named(heavy)} is too big: ${heavy.vsize} > 10000 virtual bytes`);

    // Version 3 is replaceable without signalling it.
    const coin = await fundedCoin(h, key, 100_000);
    const final = spendTo(key, [coin], [{ amount: 99_500 }], { version: 3, sequence: 0xffffffff });
    assert.equal(await send(final), 'accepted');
    assert.equal(await send(spendTo(key, [coin], [{ amount: 98_000 }], { version: 3, sequence: 0xffffffff })), 'accepted');
    assert.equal(inMempool(final), false);
    await h.control('POST', '/mine', {});
  });

  test('a reorg returns confirmed version-3 generations to the mempool without the TRUC limits', async () => {
    const parent = spendTo(key, [await fundedCoin(h, key, 100_000)], [{ amount: 99_000 }], { version: 3 });
    const chainOf = [parent];
    for (let i = 0; i < 2; i++) {
      assert.equal(await send(chainOf[i]), 'accepted');
      await h.control('POST', '/mine', {});
      chainOf.push(spendTo(key, chainOf[i].outputs, [{ amount: chainOf[i].outputs[0].amount - 500 }], { version: 3 }));
    }
    assert.equal(await send(chainOf[2]), 'accepted');
    await h.control('POST', '/mine', {});
    const { returned } = await h.control('POST', '/reorg', { depth: 3 });
    assert.deepEqual(returned.filter((id) => chainOf.some((s) => s.txid === id)), chainOf.map((s) => s.txid));
    await h.control('POST', '/mine', {});
  });
});
