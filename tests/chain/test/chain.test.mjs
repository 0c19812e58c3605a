import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import * as bitcoin from 'bitcoinjs-lib';
import { fundedCoin, newKey, spendP2wpkh, startServer } from './helpers.mjs';

const sha256d = (b) => createHash('sha256').update(createHash('sha256').update(b).digest()).digest();
const electrumScripthash = (script) => Buffer.from(createHash('sha256').update(script).digest()).reverse().toString('hex');

// Folds an Electrum/Esplora merkle branch (display-order hex) from the txid up to the root.
function foldBranch(txid, merkle, pos) {
  let node = Buffer.from(txid, 'hex').reverse();
  merkle.forEach((sibling, level) => {
    const s = Buffer.from(sibling, 'hex').reverse();
    node = sha256d((pos >> level) & 1 ? Buffer.concat([s, node]) : Buffer.concat([node, s]));
  });
  return node;
}

describe('chain views', () => {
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

  test('headers chain by hash with valid work, blocks commit to their transactions, proofs lead to the root', async () => {
    const key = newKey();
    const coins = [];
    for (let i = 0; i < 3; i++) coins.push(await fundedCoin(h, key, 30_000 + i));
    const spends = coins.map((c) => spendP2wpkh(key, c));
    for (const s of spends) assert.equal((await h.broadcastEsplora(s.hex)).status, 200);
    await h.control('POST', '/mine', {});
    const tip = Number((await h.esploraText('/blocks/tip/height')).text);

    const { hex, count } = await electrum.call('blockchain.block.headers', 0, tip + 1);
    assert.equal(count, tip + 1);
    const headers = Array.from({ length: count }, (_, i) => bitcoin.Block.fromHex(hex.slice(i * 160, (i + 1) * 160)));
    assert.equal(headers[0].getId(), '0f9188f13cb7b2c71f2a335e3a4fc328bf5beb436012afca590b1a11466e2206');
    for (let i = 1; i < count; i++) {
      assert.ok(Buffer.from(headers[i].prevHash).equals(Buffer.from(headers[i - 1].getHash())), `header ${i} links`);
      assert.ok(headers[i].checkProofOfWork(), `header ${i} has work`);
      assert.equal(headers[i].bits, 0x207fffff);
    }
    assert.equal(headers[tip].getId(), (await h.esploraText('/blocks/tip/hash')).text);

    // Checkpointed header proof: the header's hash folds up to the merkle root of all header
    // hashes up to the checkpoint, computed here level by level.
    let level = headers.slice(0, tip + 1).map((b) => Buffer.from(b.getHash()));
    while (level.length > 1) {
      const next = [];
      for (let i = 0; i < level.length; i += 2) next.push(sha256d(Buffer.concat([level[i], level[i + 1] ?? level[i]])));
      level = next;
    }
    const checkpoint = await electrum.call('blockchain.block.header', 5, tip);
    assert.equal(checkpoint.header, hex.slice(5 * 160, 6 * 160));
    assert.equal(checkpoint.root, Buffer.from(level[0]).reverse().toString('hex'));
    assert.ok(foldBranch(headers[5].getId(), checkpoint.branch, 5).equals(level[0]));

    const raw = Buffer.from(await (await h.esplora(`/block/${headers[tip].getId()}/raw`)).arrayBuffer());
    const block = bitcoin.Block.fromBuffer(raw);
    assert.equal(block.getId(), headers[tip].getId());
    assert.equal(block.transactions.length, 1 + spends.length);
    assert.ok(block.checkTxRoots(), 'merkle root and witness commitment');

    for (const s of spends) {
      const electrumProof = await electrum.call('blockchain.transaction.get_merkle', s.txid, tip);
      const esploraProof = await h.esploraJson(`/tx/${s.txid}/merkle-proof`);
      assert.deepEqual(esploraProof, electrumProof);
      assert.ok(foldBranch(s.txid, electrumProof.merkle, electrumProof.pos).equals(Buffer.from(block.merkleRoot)));
      assert.equal(await electrum.call('blockchain.block.header', tip), hex.slice(tip * 160));
    }
    assert.equal((await h.esploraText(`/tx/${'00'.repeat(32)}/merkle-proof`)).status, 404);
  });

  test('Esplora and Electrum agree on tip, headers, history and transactions', async () => {
    const key = newKey();
    const coin = await fundedCoin(h, key, 60_000);
    const spend = spendP2wpkh(key, coin, { to: key.address });
    assert.equal(await electrum.call('blockchain.transaction.broadcast', spend.hex), spend.txid);
    const hash = electrumScripthash(key.script);

    const tip = await electrum.call('blockchain.headers.subscribe');
    assert.equal(String(tip.height), (await h.esploraText('/blocks/tip/height')).text);
    const tipHash = (await h.esploraText('/blocks/tip/hash')).text;
    assert.equal(tip.hex, (await h.esploraText(`/block/${tipHash}/header`)).text);
    assert.equal((await h.esploraText(`/block-height/${tip.height}`)).text, tipHash);

    const history = await electrum.call('blockchain.scripthash.get_history', hash);
    assert.deepEqual(history, [
      { height: tip.height, tx_hash: coin.txid },
      { height: 0, tx_hash: spend.txid, fee: 500 },
    ]);
    const esploraTxs = await h.esploraJson(`/scripthash/${hash}/txs`);
    assert.deepEqual(esploraTxs.map((t) => [t.txid, t.status.confirmed]), [[spend.txid, false], [coin.txid, true]]);
    assert.deepEqual((await h.esploraJson(`/address/${key.address}/txs`)).map((t) => t.txid), [spend.txid, coin.txid]);
    assert.equal(await electrum.call('blockchain.transaction.get', spend.txid), (await h.esploraText(`/tx/${spend.txid}/hex`)).text);
    assert.equal(esploraTxs[0].fee, 500);
    assert.equal(esploraTxs[0].vin[0].prevout.scriptpubkey_address, key.address);

    const blocks = await h.esploraJson('/blocks');
    assert.equal(blocks.length, 10);
    assert.deepEqual(blocks.map((b) => b.height), Array.from({ length: 10 }, (_, i) => tip.height - i));
    assert.deepEqual(Object.keys(blocks[0]).filter((k) => ['height', 'timestamp', 'tx_count', 'weight'].includes(k)).length, 4);
    const electrumHeaders = await electrum.call('blockchain.block.headers', tip.height - 7, 8);
    assert.equal(bitcoin.Block.fromHex(electrumHeaders.hex.slice(7 * 160)).timestamp, blocks[0].timestamp);
  });

  test('a reorg changes the tip and returns its transactions to the mempool', async () => {
    const key = newKey();
    const coin = await fundedCoin(h, key, 40_000);
    const spend = spendP2wpkh(key, coin);
    await h.broadcastEsplora(spend.hex);
    await h.control('POST', '/mine', {});
    const before = { height: h.server.chain.height, tip: (await h.esploraText('/blocks/tip/hash')).text };
    assert.equal((await h.esploraJson(`/tx/${spend.txid}/status`)).confirmed, true);
    await electrum.call('blockchain.headers.subscribe');

    const result = await h.control('POST', '/reorg', { depth: 1 });
    assert.deepEqual(result.returned, [spend.txid]);
    assert.equal(result.height, before.height);
    assert.notEqual(result.tip, before.tip);
    let notice;
    do notice = await electrum.nextNotification('blockchain.headers.subscribe');
    while (bitcoin.Block.fromHex(notice.params[0].hex).getId() !== result.tip);
    assert.equal(notice.params[0].height, before.height);
    assert.equal((await h.esploraText('/blocks/tip/hash')).text, result.tip);
    assert.deepEqual(await h.esploraJson(`/tx/${spend.txid}/status`), { confirmed: false });
    assert.deepEqual(await h.esploraJson('/mempool/txids'), [spend.txid]);
    assert.equal((await h.esploraText(`/block/${before.tip}`)).status, 404);

    // Deep enough to undo the funding as well: both come back, parent first.
    await h.control('POST', '/mine', {});
    const deeper = await h.control('POST', '/reorg', { depth: 3, blocks: 4 });
    const ours = (ids) => ids.filter((id) => id === coin.txid || id === spend.txid);
    assert.deepEqual(ours(deeper.returned), [coin.txid, spend.txid]);
    assert.equal(deeper.height, before.height + 2);
    assert.deepEqual(ours(await h.esploraJson('/mempool/txids')), [coin.txid, spend.txid]);

    // Evicting the parent takes the child with it.
    assert.deepEqual((await h.control('POST', '/evict', { txid: coin.txid })).evicted, [coin.txid, spend.txid]);
    assert.deepEqual(ours(await h.esploraJson('/mempool/txids')), []);
    await h.control('POST', '/mine', {});
  });

  test('script-hash history pages through the confirmed transactions 25 at a time', async () => {
    const key = newKey();
    const txids = [];
    for (let i = 0; i < 30; i++) txids.push((await h.control('POST', '/fund', { address: key.address, amount: 1_000 + i })).txid);
    await h.control('POST', '/mine', {});
    const hash = electrumScripthash(key.script);
    const first = await h.esploraJson(`/scripthash/${hash}/txs/chain`);
    assert.equal(first.length, 25);
    const rest = await h.esploraJson(`/scripthash/${hash}/txs/chain/${first[24].txid}`);
    assert.deepEqual(new Set([...first, ...rest].map((t) => t.txid)), new Set(txids));
    assert.equal(rest.length, 5);
    const stats = await h.esploraJson(`/scripthash/${hash}`);
    assert.equal(stats.chain_stats.tx_count, 30);
    assert.equal(stats.chain_stats.funded_txo_sum, txids.reduce((s, _, i) => s + 1_000 + i, 0));
  });
});
