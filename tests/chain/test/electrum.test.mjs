import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import tls from 'node:tls';
import { newKey, spendP2wpkh, fundedCoin, startServer } from './helpers.mjs';

const scripthash = (script) => Buffer.from(createHash('sha256').update(script).digest()).reverse().toString('hex');

function peerFingerprint(port) {
  return new Promise((resolve, reject) => {
    const socket = tls.connect({ host: '127.0.0.1', port, rejectUnauthorized: false }, () => {
      const fp = socket.getPeerCertificate().fingerprint256.replaceAll(':', '').toLowerCase();
      socket.destroy();
      resolve(fp);
    });
    socket.on('error', reject);
  });
}

describe('electrum protocol', () => {
  let h;
  before(async () => {
    h = await startServer({ initialBlocks: 3 });
  });
  after(async () => {
    await h.control('DELETE', '/faults');
    await h.server.close();
  });

  test('batches and pipelined requests are answered by id, also when the answers come reversed', async () => {
    const client = await h.electrum();
    const requests = [
      ['blockchain.block.header', [0]],
      ['blockchain.block.header', [3]],
      ['blockchain.estimatefee', [6]],
      ['no.such.method', []],
      ['blockchain.block.header', [99]],
    ];
    const expectHeader = (height) => h.server.chain.blocks[height].header.toString('hex');
    const check = (replies) => {
      assert.equal(replies[0].result, expectHeader(0));
      assert.equal(replies[1].result, expectHeader(3));
      assert.equal(replies[2].result, 8.3 / 1e5);
      assert.equal(replies[3].error.code, -32601);
      assert.equal(replies[4].error.message, 'height 99 out of range');
    };
    check(await client.send(requests, { batch: true }));
    check(await client.send(requests));

    await h.control('POST', '/faults', { protocol: 'electrum', kind: 'reorder' });
    client.rawLines.length = 0;
    const batch = await client.send(requests, { batch: true });
    check(batch);
    const wire = JSON.parse(client.rawLines[0]).map((r) => r.id);
    assert.deepEqual(wire, batch.map((r) => r.id).reverse());
    client.rawLines.length = 0;
    const pipelined = await client.send(requests);
    check(pipelined);
    assert.deepEqual(client.rawLines.map((l) => JSON.parse(l).id), pipelined.map((r) => r.id).reverse());
    await h.control('DELETE', '/faults');
    client.close();
  });

  test('subscribers hear of new tips and of changes to their script hashes', async () => {
    const client = await h.electrum({ secure: true });
    assert.deepEqual(await client.call('server.version', 'test', '1.4'), ['tarnovell-regtest 0.1', '1.4']);
    const key = newKey();
    const hash = scripthash(key.script);
    assert.equal((await client.call('blockchain.headers.subscribe')).height, 3);
    assert.equal(await client.call('blockchain.scripthash.subscribe', hash), null);

    await h.control('POST', '/mine', { blocks: 100 });
    const tipNotice = await client.nextNotification('blockchain.headers.subscribe');
    assert.equal(tipNotice.params[0].height, 103);
    assert.equal(tipNotice.params[0].hex, h.server.chain.tip.header.toString('hex'));

    const coin = await fundedCoin(h, key, 25_000);
    const history = await client.call('blockchain.scripthash.get_history', hash);
    assert.deepEqual(history, [{ height: 104, tx_hash: coin.txid }]);
    // Funding went through the mempool and then a block: the last notice holds the final status.
    const expected = createHash('sha256').update(`${coin.txid}:104:`).digest('hex');
    let notice;
    do notice = await client.nextNotification('blockchain.scripthash.subscribe');
    while (notice.params[1] !== expected);
    assert.equal(notice.params[0], hash);

    const spend = spendP2wpkh(key, coin);
    assert.equal(await client.call('blockchain.transaction.broadcast', spend.hex), spend.txid);
    assert.deepEqual(await client.call('blockchain.scripthash.get_balance', hash), { confirmed: 25_000, unconfirmed: -25_000 });
    client.close();
  });

  test('the request log shows every request by connection, line and batch; a batch over the limit is refused whole', async () => {
    await h.control('DELETE', '/electrum/requests');
    const client = await h.electrum();
    const headers = (n) => Array.from({ length: n }, (_, i) => ['blockchain.block.header', [i]]);
    await client.send(headers(3), { batch: true });
    await client.send(headers(2));
    const log = await h.control('GET', '/electrum/requests');
    assert.equal(new Set(log.map((e) => e.connection)).size, 1);
    assert.deepEqual(
      log.map((e) => [e.line, e.batch, e.method, e.params[0]]),
      [
        [1, 3, 'blockchain.block.header', 0],
        [1, 3, 'blockchain.block.header', 1],
        [1, 3, 'blockchain.block.header', 2],
        [2, 0, 'blockchain.block.header', 0],
        [3, 0, 'blockchain.block.header', 1],
      ],
    );

    assert.deepEqual(await h.control('POST', '/electrum/limits', { batch: 2 }), { batch: 2 });
    // The refusal names no request: it answers the whole line.
    const refusal = new Promise((resolve) => client.pending.set(null, resolve));
    client.socket.write(`${JSON.stringify(headers(3).map(([method, params], i) => ({ jsonrpc: '2.0', id: 1000 + i, method, params })))}\n`);
    const refused = await refusal;
    assert.equal(refused.id, null);
    assert.match(refused.error.message, /batch of 3 requests is over the limit of 2/);
    const within = await client.send(headers(2), { batch: true });
    assert.deepEqual(within.map((r) => r.result), [0, 1].map((i) => h.server.chain.blocks[i].header.toString('hex')));
    await h.control('POST', '/electrum/limits', { batch: null });
    client.close();
  });

  test('the TLS port shows the announced certificate and a swapped one after the swap', async () => {
    assert.equal(await peerFingerprint(h.server.ports.electrumTls), h.server.tlsFingerprint);
    const before = h.server.tlsFingerprint;
    const { tls_fingerprint: swapped } = await h.control('POST', '/tls/swap');
    assert.notEqual(swapped, before);
    assert.match(swapped, /^[0-9a-f]{64}$/);
    assert.equal(await peerFingerprint(h.server.ports.electrumTls), swapped);
    assert.equal((await h.control('GET', '/status')).tls_fingerprint, swapped);
  });
});
