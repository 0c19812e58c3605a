import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import * as btc from '@scure/btc-signer';
import { secp256k1 } from '@noble/curves/secp256k1.js';
import { csvScript, fundedCoin, hex, newKey, REGTEST, spendCsv, spendP2wpkh, startServer } from './helpers.mjs';

const rpcMessage = (body) => JSON.parse(body.replace(/^sendrawtransaction RPC error: /, '')).message;

describe('broadcast acceptance', () => {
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

  test('a signed P2WPKH spend is accepted, mined, and the same with one flipped signature bit is refused', async () => {
    const key = newKey();
    const coin = await fundedCoin(h, key, 100_000);
    const good = spendP2wpkh(key, coin);
    // Flip one bit inside the DER signature's r value: still well-formed, no longer valid.
    const at = good.hex.indexOf(good.signature) + 20;
    assert.ok(at > 20);
    const bad = `${good.hex.slice(0, at)}${(parseInt(good.hex[at], 16) ^ 1).toString(16)}${good.hex.slice(at + 1)}`;

    const refusedEsplora = await h.broadcastEsplora(bad);
    assert.equal(refusedEsplora.status, 400);
    assert.equal(
      rpcMessage(refusedEsplora.text),
      'mandatory-script-verify-flag-failed (Signature must be zero for failed CHECK(MULTI)SIG operation)',
    );
    await assert.rejects(electrum.call('blockchain.transaction.broadcast', bad), (err) => {
      assert.match(err.message, /rejected by network rules[\s\S]*mandatory-script-verify-flag-failed/);
      return true;
    });

    assert.equal(await electrum.call('blockchain.transaction.broadcast', good.hex), good.txid);
    const { hashes } = await h.control('POST', '/mine', {});
    const status = await h.esploraJson(`/tx/${good.txid}/status`);
    assert.deepEqual(status, { confirmed: true, block_height: h.server.chain.height, block_hash: hashes[0], block_time: status.block_time });
  });

  test('the txid of a mempool transaction with another witness: a valid one is answered with the txid, a broken one refused', async () => {
    const key = newKey();
    const coin = await fundedCoin(h, key, 100_000);
    const good = spendP2wpkh(key, coin);
    assert.equal((await h.broadcastEsplora(good.hex)).status, 200);

    // The same transaction signed again with fresh nonce entropy: same txid, another wtxid.
    const tx = btc.Transaction.fromRaw(Buffer.from(good.hex, 'hex'));
    const digest = tx.preimageWitnessV0(0, btc.p2pkh(key.pub, REGTEST).script, btc.SigHash.ALL, BigInt(coin.amount));
    const sig = secp256k1.sign(digest, key.priv, { prehash: false, format: 'der', lowS: true, extraEntropy: randomBytes(32) });
    tx.updateInput(0, { finalScriptWitness: [Uint8Array.from([...sig, btc.SigHash.ALL]), key.pub] }, true);
    const other = tx.hex;
    assert.notEqual(other, good.hex);
    assert.equal(tx.id, good.txid);
    assert.equal(await electrum.call('blockchain.transaction.broadcast', other), good.txid);

    const at = other.indexOf(hex(sig)) + 20;
    const broken = `${other.slice(0, at)}${(parseInt(other[at], 16) ^ 1).toString(16)}${other.slice(at + 1)}`;
    const refused = await h.broadcastEsplora(broken);
    assert.equal(refused.status, 400);
    assert.equal(rpcMessage(refused.text), 'mandatory-script-verify-flag-failed (Signature must be zero for failed CHECK(MULTI)SIG operation)');
    await assert.rejects(electrum.call('blockchain.transaction.broadcast', broken), /mandatory-script-verify-flag-failed/);
    // The mempool keeps the version it took first.
    assert.equal((await h.esploraText(`/tx/${good.txid}/hex`)).text, good.hex);
    await h.control('POST', '/mine', {});
  });

  test('a CSV-locked P2WSH spend is refused until the lock has passed and accepted at the first height it may enter', async () => {
    const key = newKey();
    const csv = csvScript(key, 5);
    const funded = await h.control('POST', '/fund', { address: csv.address, amount: 80_000, confirm: true });
    const coin = { txid: funded.txid, index: 0, amount: 80_000 };
    const fundedHeight = h.server.chain.height;

    const spend = spendCsv(key, csv, coin, { sequence: 5 });
    await h.control('POST', '/mine', { blocks: 3 });
    assert.equal(h.server.chain.height, fundedHeight + 3);
    const early = await h.broadcastEsplora(spend.hex);
    assert.equal(early.status, 400);
    assert.equal(rpcMessage(early.text), 'non-BIP68-final');

    // A sequence of 4 blocks has passed its own lock but fails the script's 5.
    const short = spendCsv(key, csv, coin, { sequence: 4 });
    assert.equal(
      rpcMessage((await h.broadcastEsplora(short.hex)).text),
      'mandatory-script-verify-flag-failed (Locktime requirement not satisfied)',
    );

    await h.control('POST', '/mine', { blocks: 1 });
    assert.deepEqual(await h.broadcastEsplora(spend.hex), { status: 200, text: spend.txid });
  });

  test('double spends are refused, a BIP-125 replacement with enough fee replaces the original', async () => {
    const key = newKey();
    const coin = await fundedCoin(h, key, 100_000);
    const original = spendP2wpkh(key, coin, { fee: 1_000 });
    assert.equal((await h.broadcastEsplora(original.hex)).status, 200);

    const sameFee = spendP2wpkh(key, coin, { fee: 1_000 });
    assert.match(rpcMessage((await h.broadcastEsplora(sameFee.hex)).text), /^insufficient fee, rejecting replacement/);
    const tooLittleMore = spendP2wpkh(key, coin, { fee: 1_050 });
    assert.match(rpcMessage((await h.broadcastEsplora(tooLittleMore.hex)).text), /^insufficient fee, .*not enough additional fees to relay/);

    const replacement = spendP2wpkh(key, coin, { fee: 3_000 });
    assert.deepEqual(await h.broadcastEsplora(replacement.hex), { status: 200, text: replacement.txid });
    assert.deepEqual(await h.esploraText(`/tx/${original.txid}`), { status: 404, text: 'Transaction not found' });

    // The replacement does not signal: nothing may replace it.
    const other = newKey();
    const coin2 = await fundedCoin(h, other, 50_000);
    const final = spendP2wpkh(other, coin2, { fee: 500, sequence: 0xffffffff });
    assert.equal((await h.broadcastEsplora(final.hex)).status, 200);
    const conflict = spendP2wpkh(other, coin2, { fee: 5_000 });
    assert.equal(rpcMessage((await h.broadcastEsplora(conflict.hex)).text), 'txn-mempool-conflict');

    // Once mined, spending the coin again finds it gone.
    await h.control('POST', '/mine', {});
    const late = spendP2wpkh(key, coin, { fee: 9_000 });
    const refused = await h.broadcastEsplora(late.hex);
    assert.deepEqual(JSON.parse(refused.text.replace(/^sendrawtransaction RPC error: /, '')), {
      code: -25,
      message: 'bad-txns-inputs-missingorspent',
    });
  });

  test('fee, dust, decoding and maturity refusals carry the node texts', async () => {
    const key = newKey();
    const coin = await fundedCoin(h, key, 100_000);
    const free = spendP2wpkh(key, coin, { fee: 0 });
    assert.equal(rpcMessage((await h.broadcastEsplora(free.hex)).text), `min relay fee not met, 0 < ${free.vsize}`);
    const nearlyFree = spendP2wpkh(key, coin, { fee: free.vsize - 1 });
    assert.equal(
      rpcMessage((await h.broadcastEsplora(nearlyFree.hex)).text),
      `min relay fee not met, ${free.vsize - 1} < ${nearlyFree.vsize}`,
    );
    const dust = spendP2wpkh(key, coin, { fee: 100_000 - 293 });
    assert.equal(rpcMessage((await h.broadcastEsplora(dust.hex)).text), 'dust');
    const tip = h.server.chain.height;
    const locked = spendP2wpkh(key, coin, { lockTime: tip + 1 });
    assert.equal(rpcMessage((await h.broadcastEsplora(locked.hex)).text), 'non-final');
    const unlocked = spendP2wpkh(key, coin, { lockTime: tip });
    assert.equal((await h.broadcastEsplora(unlocked.hex)).status, 200);
    assert.deepEqual(await h.broadcastEsplora('00zz'), {
      status: 400,
      text: 'sendrawtransaction RPC error: {"code":-22,"message":"TX decode failed"}',
    });

    // A fresh coinbase output is not spendable for 100 blocks.
    const miner = newKey();
    await h.control('POST', '/mine', { address: miner.address });
    const chain = h.server.chain;
    const coinbase = { txid: chain.tip.txids[0], index: 0, amount: chain.txs.get(chain.tip.txids[0]).tx.outputs[0].value };
    const immature = spendP2wpkh(miner, coinbase, { fee: 1_000 });
    assert.equal(rpcMessage((await h.broadcastEsplora(immature.hex)).text), 'bad-txns-premature-spend-of-coinbase');
  });
});
