// Fiat values through the real dispatcher for a bitcoin wallet whose server is the regtest chain
// server built on bitcoin's genesis block (its price API standing in for the public one): a transaction's price then and now, the
// cost-average statistics after two priced receipts, a send and an unpriced receipt, the current
// price kept 60 s and historical hours kept in prices.json, a damaged file replaced, the server's
// failures, and no request at all with fiat off or off mainnet. The expected figures are worked
// out here from the prices this test gives the server; the requests made are the server's log.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { clearRequests, control, freshSync, PASSWORD, startDriver, tempDir } from './driver.mjs';
import { startTestServer } from '../chain/test_server.mjs';

const oracle = createRequire(new URL('../oracle/package.json', import.meta.url));
const btc = await import(oracle.resolve('@scure/btc-signer'));
const { secp256k1 } = await import(oracle.resolve('@noble/curves/secp256k1.js'));

const HOUR = 3600;
// Where the driver's manual clock starts (Unix seconds).
const DRIVER_CLOCK_START = 1_700_000_000;
const SATS = 1e8;
const UNREACHABLE = 'Server nicht erreichbar – Verbindung prüfen';
const RATE_LIMITED = 'Der Server begrenzt gerade die Anfragen (zu viele in kurzer Zeit). Tarnovell versucht es '
  + 'gleich wieder – dauerhaft helfen Tor oder eine eigene Node.';

const hourOf = (t) => Math.floor(t / HOUR);
const historical = (hour) => `GET /v1/historical-price?currency=EUR&timestamp=${hour * HOUR}`;
const scriptOf = (address) => Buffer.from(btc.OutScript.encode(btc.Address(btc.NETWORK).decode(address))).toString('hex');

// The price requests the server saw since the last look; the log is cleared.
async function priceRequests(server) {
  const seen = await control(server, '/requests');
  await clearRequests(server, 'esplora');
  return seen.filter((line) => line.startsWith('GET /v1/'));
}

function near(actual, expected, what) {
  assert.ok(Math.abs(actual - expected) <= 1e-9 * Math.max(1, Math.abs(expected)), `${what}: ${actual} vs ${expected}`);
}

async function walletIn(t, dir, server, network) {
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  writeFileSync(join(dir, 'settings.json'), JSON.stringify({ server: server.esploraUrl, tor: false }));
  const d = startDriver(dir);
  t.after(() => d.kill());
  await d.call('generate_mnemonic', { words: 12 });
  assert.deepEqual(await d.call('create_wallet', { password: PASSWORD, network, passphrase: '' }), { ok: null });
  return d;
}

// Mines the mempool into one block at about `time` and answers the block's actual time.
async function mineAt(server, time) {
  const { hashes } = await control(server, '/mine', { blocks: 1, time });
  const r = await fetch(`http://127.0.0.1:${server.ports.esplora}/block/${hashes[0]}`);
  return (await r.json()).timestamp;
}

test('tx_price and fiat with cost averages on a funded bitcoin wallet', async (t) => {
  const server = await startTestServer({ genesis: 'main' }, t);
  // The chain's blocks lie hours before the driver's clock (which stamps what a sync sees
  // unconfirmed), so that receipts in them and one seen now fall in different hours.
  const base = (hourOf(DRIVER_CLOCK_START) - 5) * HOUR;
  await control(server, '/mine', { blocks: 101, time: base });
  const root = tempDir(t, 'tarnovell-fiat-');
  const dir = join(root, 'main');
  const cache = join(dir, 'prices.json');
  const d = await walletIn(t, dir, server, 'bitcoin');

  // Two receipts of 0.5 BTC in blocks of two different hours.
  const own = (await d.call('receive', { fresh: false })).ok.address;
  assert.match(own, /^bc1q/);
  const a = await control(server, '/fund', { script: scriptOf(own), amount: 50_000_000, confirm: false });
  const timeA = await mineAt(server, base + 10);
  const b = await control(server, '/fund', { script: scriptOf(own), amount: 50_000_000, confirm: false });
  const timeB = await mineAt(server, base + HOUR + 10);
  const [hourA, hourB] = [hourOf(timeA), hourOf(timeB)];
  assert.notEqual(hourA, hourB);
  let view = await freshSync(d);
  assert.equal(view.balance.total, 100_000_000);

  server.market.setPrices({
    current: { EUR: 50_000, USD: 55_000 },
    historical: [{ time: hourA * HOUR, EUR: 20_000 }, { time: hourB * HOUR, EUR: 40_000, USD: 44_000 }],
  });
  await priceRequests(server);

  // The current price alone leaves prices.json alone.
  assert.deepEqual(await d.call('fiat', { withDca: false }), { ok: { currency: 'EUR', price: 50_000, dca: null } });
  assert.deepEqual(await priceRequests(server), ['GET /v1/prices']);
  assert.equal(existsSync(cache), false);

  // The first receipt then and now: its hour fetched once and written; "now" from the memo.
  assert.deepEqual(await d.call('tx_price', { txid: a.txid }), { ok: { currency: 'EUR', then: 20_000, now: 50_000 } });
  assert.deepEqual(await priceRequests(server), [historical(hourA)]);
  assert.equal(readFileSync(cache, 'utf8'), `{"prices":{"EUR:${hourA}":20000}}`);
  assert.deepEqual(await d.call('tx_price', { txid: a.txid }), { ok: { currency: 'EUR', then: 20_000, now: 50_000 } });
  assert.deepEqual(await priceRequests(server), []);
  // Only the view's own lower-case txids are found.
  assert.deepEqual(await d.call('tx_price', { txid: a.txid.toUpperCase() }), { ok: null });
  assert.deepEqual(await d.call('tx_price', { txid: '00'.repeat(32) }), { ok: null });
  assert.deepEqual(await priceRequests(server), []);

  // A send of 0.25 BTC, confirmed, and then an unconfirmed receipt first seen now, an hour the
  // server has no euro price for.
  const stranger = btc.p2wpkh(secp256k1.getPublicKey(secp256k1.utils.randomSecretKey()), btc.NETWORK).address;
  const preview = (await d.call('prepare_send', { recipients: [{ address: stranger, amount: 25_000_000 }], feeRate: 2 })).ok;
  const sent = await d.call('confirm_send', {
    password: PASSWORD, expectedAmount: preview.amount, expectedFee: preview.fee, expectedTxid: preview.txid,
  });
  assert.equal(sent.ok?.status, 'sent', JSON.stringify(sent));
  await mineAt(server, timeB + 60);
  const late = await control(server, '/fund', { script: scriptOf(own), amount: 10_000_000, confirm: false });
  view = await freshSync(d);
  const lateRow = view.txs.find((r) => r.txid === late.txid);
  assert.equal(lateRow.height, null);
  const hourLate = hourOf(lateRow.time);
  assert.ok(hourLate > hourB, JSON.stringify([lateRow, timeA, timeB]));
  server.market.setPrices({
    historical: [{ time: hourA * HOUR, EUR: 20_000 }, { time: hourB * HOUR, EUR: 40_000 }, { time: hourLate * HOUR, USD: 1 }],
  });
  assert.deepEqual(await priceRequests(server), []);

  // Held: 1 BTC bought for 30,000, less what the send took, in its share; the late receipt only
  // counts in the value.
  const sold = 25_000_000 + preview.fee;
  const held = SATS - sold;
  const invested = 30_000 * (held / SATS);
  const worth = 50_000 * (held / SATS);
  const total = held + 10_000_000;
  assert.equal(view.balance.total, total);
  const dca = (await d.call('fiat', { withDca: true })).ok;
  assert.deepEqual(Object.keys(dca), ['currency', 'price', 'dca']);
  assert.deepEqual(Object.keys(dca.dca), ['currency', 'price', 'value', 'invested', 'avg_price', 'pnl', 'pnl_pct', 'unpriced']);
  assert.deepEqual([dca.currency, dca.price, dca.dca.currency, dca.dca.price, dca.dca.unpriced], ['EUR', 50_000, 'EUR', 50_000, 1]);
  near(dca.dca.value, 50_000 * (total / SATS), 'value');
  near(dca.dca.invested, invested, 'invested');
  near(dca.dca.avg_price, 30_000, 'avg_price');
  near(dca.dca.pnl, worth - invested, 'pnl');
  near(dca.dca.pnl_pct, (worth - invested) / invested * 100, 'pnl_pct');
  // Missing hours in the view's order (newest first); the failed one is not written. The current
  // price is still the one fetched less than 60 s ago.
  assert.deepEqual(await priceRequests(server), [historical(hourLate), historical(hourB)]);
  assert.equal(readFileSync(cache, 'utf8'), `{"prices":{"EUR:${hourA}":20000,"EUR:${hourB}":40000}}`);
  assert.deepEqual((await d.call('fiat', { withDca: true })).ok, dca);
  assert.deepEqual(await priceRequests(server), [historical(hourLate)]);

  // The unconfirmed receipt is priced at the hour it was first seen, once the server has one.
  assert.deepEqual(await d.call('tx_price', { txid: late.txid }), { err: 'Kein historischer Kurs' });
  server.market.setPrices({
    historical: [{ time: hourA * HOUR, EUR: 20_000 }, { time: hourB * HOUR, EUR: 40_000 }, { time: hourLate * HOUR, EUR: 30_000 }],
  });
  assert.deepEqual(await d.call('tx_price', { txid: late.txid }), { ok: { currency: 'EUR', then: 30_000, now: 50_000 } });

  // A damaged prices.json is read as empty and replaced by one holding only the new hour.
  writeFileSync(cache, '{"prices":{"EUR:1":');
  await priceRequests(server);
  assert.deepEqual(await d.call('tx_price', { txid: b.txid }), { ok: { currency: 'EUR', then: 40_000, now: 50_000 } });
  assert.deepEqual(await priceRequests(server), [historical(hourB)]);
  assert.equal(readFileSync(cache, 'utf8'), `{"prices":{"EUR:${hourB}":40000}}`);

  // After 60 s the current price is asked for again; a failing or nonsensical server gives the
  // user's texts and the next answer is taken.
  d.advance(60);
  server.market.setPrices({ current: { EUR: 51_000.25, USD: 56_000 } });
  const faults = [
    [{ kind: 'status', status: 500 }, UNREACHABLE],
    [{ kind: 'status', status: 429 }, RATE_LIMITED],
    [{ kind: 'body', body: 'price: high' }, UNREACHABLE],
    [{ kind: 'body', body: '{"EUR":"lots"}' }, 'Kein Kurs verfügbar'],
    [{ kind: 'body', body: '{"USD":56000}' }, 'Kein Kurs verfügbar'],
    // No price of one bitcoin is this high; taken, it turned every value into an infinite one.
    [{ kind: 'body', body: '{"EUR":1e308}' }, 'Kein Kurs verfügbar'],
    [{ kind: 'body', body: '{"EUR":2e15}' }, 'Kein Kurs verfügbar'],
  ];
  for (const [fault, text] of faults) {
    await control(server, '/faults', { protocol: 'esplora', match: '/v1/prices', count: 1, ...fault });
    assert.deepEqual(await d.call('fiat', { withDca: true }), { err: text }, JSON.stringify(fault));
  }
  assert.deepEqual(await d.call('fiat', { withDca: false }), { ok: { currency: 'EUR', price: 51_000.25, dca: null } });
  assert.equal((await priceRequests(server)).length, faults.length + 1);

  // Fiat off: null without a request; another currency has its own prices.
  assert.deepEqual(await d.call('set_fiat', { currency: '' }), { ok: null });
  assert.deepEqual(await d.call('fiat', { withDca: true }), { ok: null });
  assert.deepEqual(await d.call('tx_price', { txid: a.txid }), { ok: null });
  assert.deepEqual(await priceRequests(server), []);
  assert.deepEqual(await d.call('set_fiat', { currency: 'USD' }), { ok: null });
  server.market.setPrices({ historical: [{ time: hourB * HOUR, USD: 44_000 }] });
  assert.deepEqual(await d.call('tx_price', { txid: b.txid }), { ok: { currency: 'USD', then: 44_000, now: 56_000 } });

  // Neither command keeps the wallet unlocked: 900 s after the last activity they find it
  // locked.
  assert.ok('ok' in await d.call('receive', { fresh: false }));
  d.advance(899);
  assert.deepEqual(await d.call('fiat', { withDca: false }), { ok: { currency: 'USD', price: 56_000, dca: null } });
  assert.deepEqual(await d.call('tx_price', { txid: b.txid }), { ok: { currency: 'USD', then: 44_000, now: 56_000 } });
  d.advance(2);
  assert.deepEqual(await d.call('fiat', { withDca: false }), { err: 'Wallet ist gesperrt' });
  assert.deepEqual(await d.call('tx_price', { txid: a.txid }), { err: 'Wallet ist gesperrt' });
  assert.equal(await d.close(), 0);
});

test('no fiat values and no price request off mainnet', async (t) => {
  const server = await startTestServer({ initialBlocks: 1 }, t);
  const root = tempDir(t, 'tarnovell-fiat-');
  const d = await walletIn(t, join(root, 'regtest'), server, 'regtest');
  await priceRequests(server);
  assert.deepEqual(await d.call('fiat', { withDca: true }), { ok: null });
  assert.deepEqual(await d.call('tx_price', { txid: '11'.repeat(32) }), { ok: null });
  assert.deepEqual(await priceRequests(server), []);
  assert.equal(existsSync(join(root, 'regtest', 'prices.json')), false);
  assert.equal(await d.close(), 0);
});
