import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { newKey, fundedCoin, spendP2wpkh, startServer } from './helpers.mjs';

// One raw GET, to see what arrives on the wire (fetch would hide a cut body or chunking).
function rawGet(port, path, timeoutMs = 2000) {
  return new Promise((resolve) => {
    const req = http.get({ host: '127.0.0.1', port, path, timeout: timeoutMs }, (res) => {
      const parts = [];
      res.on('data', (p) => parts.push(p));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts).toString() }));
      res.on('aborted', () => resolve({ status: res.statusCode, cut: true, received: Buffer.concat(parts).length, headers: res.headers }));
      res.on('error', () => resolve({ status: res.statusCode, cut: true, received: Buffer.concat(parts).length, headers: res.headers }));
    });
    req.on('timeout', () => {
      req.destroy();
      resolve({ timedOut: true });
    });
    req.on('error', () => {});
  });
}

describe('injected faults', () => {
  let h;
  let port;
  before(async () => {
    h = await startServer({ initialBlocks: 101 });
    port = h.server.ports.esplora;
  });
  after(async () => {
    await h.server.close();
  });

  test('Esplora faults: a status for a counted number of requests, a body, a cut, chunks, oversize and a hang', async () => {
    const fault = (options) => h.control('POST', '/faults', { protocol: 'esplora', ...options });
    await fault({ match: '/blocks/tip/height', kind: 'status', status: 429, count: 2 });
    assert.equal((await rawGet(port, '/blocks/tip/height')).status, 429);
    assert.equal((await rawGet(port, '/api/blocks/tip/height')).status, 429);
    assert.deepEqual((await rawGet(port, '/blocks/tip/height')).body, '101');

    await fault({ match: '/blocks/tip/height', kind: 'body', body: 'abc', count: 1 });
    assert.equal((await rawGet(port, '/blocks/tip/height')).body, 'abc');

    await fault({ match: '/blocks', kind: 'close', count: 1 });
    const cut = await rawGet(port, '/blocks');
    assert.equal(cut.cut, true);
    assert.ok(cut.received < Number(cut.headers['content-length']));

    await fault({ match: '/fee-estimates', kind: 'chunked', count: 1 });
    const chunked = await rawGet(port, '/fee-estimates');
    assert.equal(chunked.headers['transfer-encoding'], 'chunked');
    assert.deepEqual(JSON.parse(chunked.body), JSON.parse((await rawGet(port, '/fee-estimates')).body));

    await fault({ match: '/blocks', kind: 'oversize', count: 1 });
    const big = await rawGet(port, '/blocks');
    assert.ok(big.body.length > 4 * 1024 * 1024);
    assert.equal(JSON.parse(big.body).length, 10);

    await fault({ match: '/blocks/tip/hash', kind: 'hang', count: 1 });
    assert.deepEqual(await rawGet(port, '/blocks/tip/hash', 300), { timedOut: true });
    assert.equal((await rawGet(port, '/blocks/tip/hash')).body, h.server.chain.tip.hash);
  });

  test('a chosen reject text reaches both broadcast paths and the transaction stays out', async () => {
    const key = newKey();
    const coin = await fundedCoin(h, key, 20_000);
    const spend = spendP2wpkh(key, coin);
    await h.control('POST', '/faults', { protocol: 'esplora', match: '/tx', method: 'POST', kind: 'reject', text: 'bad-txns-inputs-missingorspent', count: 1 });
    await h.control('POST', '/faults', { protocol: 'electrum', match: 'blockchain.transaction.broadcast', kind: 'reject', text: 'insufficient fee', count: 1 });
    assert.deepEqual(await h.broadcastEsplora(spend.hex), {
      status: 400,
      text: 'sendrawtransaction RPC error: {"code":-26,"message":"bad-txns-inputs-missingorspent"}',
    });
    const electrum = await h.electrum();
    await assert.rejects(electrum.call('blockchain.transaction.broadcast', spend.hex), /insufficient fee/);
    assert.deepEqual(await h.esploraJson('/mempool/txids'), []);
    assert.equal(await electrum.call('blockchain.transaction.broadcast', spend.hex), spend.txid);
    electrum.close();
  });

  test('Electrum faults: an error answer, a hang and a connection closed mid-answer', async () => {
    const electrum = await h.electrum();
    await h.control('POST', '/faults', { protocol: 'electrum', match: 'blockchain.estimatefee', kind: 'error', code: -32603, message: 'boom', count: 1 });
    await assert.rejects(electrum.call('blockchain.estimatefee', 1), /boom/);
    assert.equal(await electrum.call('blockchain.estimatefee', 1), 20.5 / 1e5);
    // A server's own answer in place of the method's: the broadcast is not carried out.
    await h.control('POST', '/faults', { protocol: 'electrum', match: 'blockchain.transaction.broadcast', kind: 'result', result: 'min relay fee not met', count: 1 });
    assert.equal(await electrum.call('blockchain.transaction.broadcast', '00'), 'min relay fee not met');

    await h.control('POST', '/faults', { protocol: 'electrum', match: 'server.ping', kind: 'hang', count: 1 });
    const hung = electrum.call('server.ping');
    const raced = await Promise.race([hung.then(() => 'answered'), new Promise((r) => setTimeout(() => r('silent'), 200))]);
    assert.equal(raced, 'silent');

    await h.control('POST', '/faults', { protocol: 'electrum', match: 'blockchain.headers.subscribe', kind: 'close', count: 1 });
    const closed = new Promise((r) => electrum.socket.on('close', r));
    electrum.call('blockchain.headers.subscribe').catch(() => {});
    await closed;
    assert.equal(electrum.rawLines.some((l) => l.includes('"height"')), false);
  });
});
