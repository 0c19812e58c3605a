import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './helpers.mjs';

describe('fee estimates and prices', () => {
  let h;
  let electrum;
  before(async () => {
    h = await startServer();
    electrum = await h.electrum();
  });
  after(async () => {
    electrum.close();
    await h.server.close();
  });

  test('fee estimates set once are served by Esplora in sat/vB and by Electrum in BTC/kvB', async () => {
    await h.control('POST', '/fees', { estimates: { 1: 87.3, 6: 20.02, 144: 3.5 } });
    assert.deepEqual(await h.esploraJson('/fee-estimates'), { 1: 87.3, 6: 20.02, 144: 3.5 });
    const answers = await electrum.send([[ 'blockchain.estimatefee', [1] ], ['blockchain.estimatefee', [2]], ['blockchain.estimatefee', [144]]]);
    assert.deepEqual(answers.map((a) => a.result), [87.3 / 1e5, 87.3 / 1e5, 3.5 / 1e5]);

    // Electrum answers can be given verbatim, -1 being "no estimate".
    await h.control('POST', '/fees', { estimates: {}, electrum: { 1: -1, 2: 0.0002 } });
    assert.deepEqual(await h.esploraJson('/fee-estimates'), {});
    assert.equal(await electrum.call('blockchain.estimatefee', 1), -1);
    assert.equal(await electrum.call('blockchain.estimatefee', 2), 0.0002);
    assert.equal(await electrum.call('blockchain.estimatefee', 6), -1);
  });

  test('current and historical prices are answered in the price API forms', async () => {
    await h.control('POST', '/prices', {
      current: { EUR: 61000.5, USD: 66000 },
      historical: [
        { time: 1_700_000_000, EUR: 33000, USD: 36000 },
        { time: 1_700_003_600, EUR: 33100 },
      ],
    });
    const current = await h.esploraJson('/v1/prices');
    assert.equal(current.EUR, 61000.5);
    assert.equal(current.USD, 66000);
    assert.equal(typeof current.time, 'number');

    const at = (currency, ts) => h.esploraJson(`/v1/historical-price?currency=${currency}&timestamp=${ts}`);
    assert.deepEqual(await at('EUR', 1_700_003_600), { prices: [{ time: 1_700_003_600, EUR: 33100 }], exchangeRates: {} });
    assert.deepEqual(await at('EUR', 1_700_003_599), { prices: [{ time: 1_700_000_000, EUR: 33000 }], exchangeRates: {} });
    assert.deepEqual(await at('USD', 1_700_003_600), { prices: [], exchangeRates: {} });
    assert.deepEqual(await at('EUR', 1_699_999_999), { prices: [], exchangeRates: {} });
  });
});

test('the Esplora requests are logged for the control API until cleared', async () => {
  const h = await startServer();
  try {
    await h.esploraJson('/v1/prices');
    await h.esploraJson('/api/v1/historical-price?currency=EUR&timestamp=1700000000');
    await h.esploraText('/blocks/tip/height');
    assert.deepEqual(await h.control('GET', '/requests'), [
      'GET /v1/prices',
      'GET /v1/historical-price?currency=EUR&timestamp=1700000000',
      'GET /blocks/tip/height',
    ]);
    await h.control('DELETE', '/requests');
    assert.deepEqual(await h.control('GET', '/requests'), []);
  } finally {
    await h.server.close();
  }
});

test('a chain can start on bitcoin\'s genesis block', async () => {
  const h = await startServer({ initialBlocks: 2, genesis: 'main' });
  try {
    // The genesis block of bitcoin, as every node knows it.
    assert.equal((await h.esploraText('/block-height/0')).text, '000000000019d6689c085ae165831e934ff763ae46a2a6c172b3f1b60a8ce26f');
    const second = (await h.esploraText('/block-height/2')).text;
    assert.equal((await h.esploraJson(`/block/${second}`)).height, 2);
  } finally {
    await h.server.close();
  }
});
