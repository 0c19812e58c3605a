import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { once } from 'node:events';
import { createRequire } from 'node:module';
import * as bitcoin from 'bitcoinjs-lib';
import { fundedCoin, newKey, spendP2wpkh, startServer } from './helpers.mjs';

// An Electrum client written by others, as wallets use it; it answers a falsy result as the
// whole reply, so `result` unwraps those.
const MempoolElectrumClient = createRequire(import.meta.url)('@mempool/electrum-client');
const result = (answer) => (answer && answer.jsonrpc ? answer.result : answer);
const scripthash = (script) => Buffer.from(createHash('sha256').update(script).digest()).reverse().toString('hex');
const REGTEST = bitcoin.networks.regtest;

describe('electrum protocol 1.4 methods', () => {
  let h;
  let client;
  before(async () => {
    h = await startServer({ initialBlocks: 101 });
    client = new MempoolElectrumClient(h.server.ports.electrum, '127.0.0.1', 'tcp', {}, { onLog: () => {} });
  });
  after(async () => {
    client.close();
    await h.server.close();
  });

  test('an independent client negotiates the version and reads the server, header and fee calls', async () => {
    await client.initElectrum({ client: 'mempool-electrum-client', version: ['1.4', '1.4.2'] }, null);
    assert.deepEqual(client.versionInfo, ['tarnovell-regtest 0.1', '1.4.2']);
    const features = await client.server_features();
    assert.deepEqual(features, {
      genesis_hash: '0f9188f13cb7b2c71f2a335e3a4fc328bf5beb436012afca590b1a11466e2206',
      hosts: { '127.0.0.1': { tcp_port: h.server.ports.electrum, ssl_port: h.server.ports.electrumTls } },
      protocol_max: '1.4.2',
      protocol_min: '1.4',
      pruning: null,
      server_version: 'tarnovell-regtest 0.1',
      hash_function: 'sha256',
    });
    assert.equal(typeof (await client.server_banner()), 'string');
    assert.equal(result(await client.serverDonation_address()), '');
    assert.deepEqual(await client.serverPeers_subscribe(), []);
    assert.equal(result(await client.server_ping()), null);
    assert.equal(result(await client.server_addPeer({})), false);
    assert.equal(await client.blockchain_relayfee(), 0.00001);
    assert.equal(await client.blockchainEstimatefee(6), 8.3 / 1e5);

    const tip = await client.blockchainHeaders_subscribe();
    assert.deepEqual(tip, { height: 101, hex: h.server.chain.tip.header.toString('hex') });
    const tipNotice = once(client.subscribe, 'blockchain.headers.subscribe');
    await h.control('POST', '/mine', {});
    assert.deepEqual((await tipNotice)[0], [{ height: 102, hex: h.server.chain.tip.header.toString('hex') }]);

    // Checkpointed headers: the proof of the last header returned, the same as for that header alone.
    const chunk = await client.request('blockchain.block.headers', [90, 5, 100]);
    const single = await client.request('blockchain.block.header', [94, 100]);
    assert.equal(chunk.count, 5);
    assert.equal(chunk.hex.slice(4 * 160), single.header);
    assert.deepEqual([chunk.branch, chunk.root], [single.branch, single.root]);
    assert.deepEqual(Object.keys(single).sort(), ['branch', 'header', 'root']);
    const refusedFor = (pattern) => (err) => pattern.test(err.message);
    await assert.rejects(client.request('blockchain.block.headers', [98, 5, 100]), refusedFor(/<= cp_height 100/));
    await assert.rejects(client.request('blockchain.block.header', [101, 100]), refusedFor(/must be <= cp_height 100/));
  });

  test('script hash calls, the mempool histogram, verbose transactions and positions', async () => {
    const key = newKey();
    const hash = scripthash(key.script);
    assert.equal(result(await client.blockchainScripthash_subscribe(hash)), null);
    const coin = await fundedCoin(h, key, 70_000);
    const height = h.server.chain.height;
    const spend = spendP2wpkh(key, coin, { to: key.address, fee: 1_000 });
    await h.broadcastEsplora(spend.hex);
    // An unconfirmed payment whose parent is unconfirmed, at a lower fee rate.
    const child = spendP2wpkh(key, { txid: spend.txid, index: 0, amount: 69_000 }, { fee: 200 });
    assert.equal(await client.blockchainTransaction_broadcast(child.hex), child.txid);

    assert.deepEqual(await client.blockchainScripthash_getMempool(hash), [
      { height: 0, tx_hash: spend.txid, fee: 1_000 },
      { height: -1, tx_hash: child.txid, fee: 200 },
    ]);
    assert.deepEqual(await client.blockchainScripthash_getHistory(hash), [
      { height, tx_hash: coin.txid },
      { height: 0, tx_hash: spend.txid, fee: 1_000 },
      { height: -1, tx_hash: child.txid, fee: 200 },
    ]);
    assert.deepEqual(await client.blockchainScripthash_getBalance(hash), { confirmed: 70_000, unconfirmed: -70_000 });
    assert.deepEqual(result(await client.blockchainScripthash_listunspent(hash)), []);
    assert.equal(result(await client.request('blockchain.scripthash.unsubscribe', [hash])), true);
    assert.equal(result(await client.request('blockchain.scripthash.unsubscribe', [hash])), false);

    // Under 1000 vbytes in all: one bin, at the lowest rate (rounded down to a tenth).
    const lowest = Math.floor((200 / child.vsize) * 10) / 10;
    assert.deepEqual(await client.mempool_getFeeHistogram(), [[lowest, spend.vsize + child.vsize]]);
    assert.deepEqual((await h.esploraJson('/mempool')).fee_histogram, [[lowest, spend.vsize + child.vsize]]);

    // The verbose form agrees with bitcoinjs-lib's reading of the raw transaction.
    const verbose = await client.blockchainTransaction_get(spend.txid, true);
    const parsed = bitcoin.Transaction.fromHex(spend.hex);
    assert.equal(verbose.txid, parsed.getId());
    assert.equal(verbose.hash, Buffer.from(parsed.getHash(true)).reverse().toString('hex'));
    assert.deepEqual([verbose.size, verbose.vsize, verbose.weight, verbose.version, verbose.locktime], [
      parsed.byteLength(),
      parsed.virtualSize(),
      parsed.weight(),
      2,
      0,
    ]);
    assert.deepEqual(verbose.vin, [
      {
        txid: coin.txid,
        vout: coin.index,
        scriptSig: { asm: '', hex: '' },
        txinwitness: parsed.ins[0].witness.map((w) => Buffer.from(w).toString('hex')),
        sequence: 0xfffffffd,
      },
    ]);
    assert.deepEqual(verbose.vout, [
      {
        value: 0.00069,
        n: 0,
        scriptPubKey: {
          asm: `0 ${Buffer.from(key.script.subarray(2)).toString('hex')}`,
          hex: Buffer.from(parsed.outs[0].script).toString('hex'),
          address: bitcoin.address.fromOutputScript(parsed.outs[0].script, REGTEST),
          type: 'witness_v0_keyhash',
        },
      },
    ]);
    assert.equal(verbose.hex, spend.hex);
    assert.equal(verbose.confirmations, undefined);

    await h.control('POST', '/mine', {});
    const mined = await client.blockchainTransaction_get(spend.txid, true);
    assert.deepEqual([mined.blockhash, mined.confirmations], [h.server.chain.tip.hash, 1]);
    const pos = h.server.chain.tip.txids.indexOf(spend.txid);
    const proof = await client.blockchainTransaction_getMerkle(spend.txid, h.server.chain.height);
    assert.deepEqual(proof.pos, pos);
    assert.equal(await client.request('blockchain.transaction.id_from_pos', [h.server.chain.height, pos]), spend.txid);
    assert.deepEqual(await client.request('blockchain.transaction.id_from_pos', [h.server.chain.height, pos, true]), {
      tx_hash: spend.txid,
      merkle: proof.merkle,
    });
    assert.deepEqual(await client.mempool_getFeeHistogram(), []);
    for (let rate = 1; rate <= 12; rate++) await h.control('POST', '/fund', { address: key.address, amount: 5_000, fee_rate: rate });
    const bins = await client.mempool_getFeeHistogram();
    const entries = [...h.server.chain.mempool.values()];
    assert.ok(bins.length >= 2, JSON.stringify(bins));
    assert.deepEqual(bins.map(([rate]) => rate), bins.map(([rate]) => rate).sort((a, b) => b - a));
    assert.equal(bins.reduce((sum, [, vsize]) => sum + vsize, 0), entries.reduce((sum, e) => sum + e.vsize, 0));
    assert.ok(bins.slice(0, -1).every(([, vsize]) => vsize >= 1000));

    const coinbase = await client.blockchainTransaction_get(h.server.chain.tip.txids[0], true);
    assert.ok('coinbase' in coinbase.vin[0] && !('txid' in coinbase.vin[0]));
    assert.deepEqual(coinbase.vout.map((o) => o.scriptPubKey.type), ['witness_v0_keyhash', 'nulldata']);
  });

  test('version negotiation: a range, named parameters, once per connection, and no common version ends the connection', async () => {
    const cases = [
      { params: ['x', '1.4'], answer: ['tarnovell-regtest 0.1', '1.4'] },
      { params: ['x', ['1.2', '1.9']], answer: ['tarnovell-regtest 0.1', '1.4.2'] },
      { params: { client_name: 'x', protocol_version: ['1.4.1', '1.4.1'] }, answer: ['tarnovell-regtest 0.1', '1.4.1'] },
      { params: [], answer: ['tarnovell-regtest 0.1', '1.4'] },
      { params: ['x', ['1.0', '1.3']], closes: true },
      { params: ['x', '1.5'], closes: true },
      { params: ['x', 'one'], closes: true },
    ];
    for (const { params, answer, closes } of cases) {
      const raw = await h.electrum();
      const closed = once(raw.socket, 'close');
      const [reply] = await raw.send([['server.version', params]]);
      if (closes) {
        assert.match(reply.error.message, /unsupported protocol version/, JSON.stringify(params));
        await closed;
        continue;
      }
      assert.deepEqual(reply.result, answer, JSON.stringify(params));
      const [again] = await raw.send([['server.version', ['x', '1.4']]]);
      assert.equal(again.error.message, 'server.version already sent');
      raw.close();
    }
    const raw = await h.electrum();
    const [named, unknown] = await raw.send([
      ['blockchain.block.header', { height: 3, cp_height: 0 }],
      ['blockchain.block.header', { height: 3, nonsense: 1 }],
    ]);
    assert.equal(named.result, h.server.chain.blocks[3].header.toString('hex'));
    assert.equal(unknown.error.code, -32602);
    // A notification (no id) is not answered.
    raw.rawLines.length = 0;
    raw.socket.write('{"jsonrpc":"2.0","method":"server.ping","params":[]}\n');
    assert.equal(await raw.call('server.ping'), null);
    assert.equal(raw.rawLines.length, 1);
    raw.close();
  });
});
