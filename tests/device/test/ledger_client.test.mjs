// The Ledger client library (ledger-bitcoin) against the simulator: what the library sends and
// checks is the real app's protocol, so a simulator that passes here speaks it. Keys and
// addresses are checked against @scure/bip32 and @scure/btc-signer as well.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { test } from 'node:test';
import { AppClient, DefaultWalletPolicy } from 'ledger-bitcoin';
import { HDKey } from '@scure/bip32';
import { mnemonicToSeedSync } from '@scure/bip39';
import * as btc from '@scure/btc-signer';
import { LedgerSimulator, TEST_PHRASE } from '../simulator.mjs';
import { SimulatorTransport } from '../sim_transport.mjs';

const TPUB = { private: 0x04358394, public: 0x043587cf };
const master = HDKey.fromMasterSeed(mnemonicToSeedSync(TEST_PHRASE), TPUB);

function client(options) {
  const sim = new LedgerSimulator(options);
  return { sim, app: new AppClient(new SimulatorTransport(sim)) };
}

test('fingerprint and keys are the phrase\'s', async () => {
  const { app } = client();
  assert.equal(await app.getMasterFingerprint(), '73c5da0a');
  for (const path of ["m/84'/1'/0'", "m/48'/1'/0'/2'", "m/84'/1'/0'/0/7"]) {
    assert.equal(await app.getExtendedPubkey(path), master.derive(path).publicExtendedKey, path);
  }
});

test('a single-key policy\'s addresses, receive and change, shown and confirmed', async () => {
  const { sim, app } = client();
  const fpr = await app.getMasterFingerprint();
  const xpub = await app.getExtendedPubkey("m/84'/1'/0'");
  const policy = new DefaultWalletPolicy('wpkh(@0/**)', `[${fpr}/84'/1'/0']${xpub}`);
  for (const [change, index] of [[0, 0], [0, 5], [1, 3]]) {
    // The library derives the address itself and refuses one that differs.
    const address = await app.getWalletAddress(policy, null, change, index, true);
    const key = master.derive(`m/84'/1'/0'/${change}/${index}`);
    assert.equal(address, btc.p2wpkh(key.publicKey, btc.TEST_NETWORK).address);
    assert.deepEqual(sim.screen.at(-1), { kind: 'address', text: address });
  }
});

test('a key that is not the device\'s is refused, and so is a refusal on the screen', async () => {
  const { sim, app } = client();
  const other = HDKey.fromMasterSeed(Buffer.alloc(32, 7), TPUB).derive("m/84'/1'/0'");
  const foreign = new DefaultWalletPolicy('wpkh(@0/**)', `[73c5da0a/84'/1'/0']${other.publicExtendedKey}`);
  await assert.rejects(app.getWalletAddress(foreign, null, 0, 0, false), /0x6a80|6a80/i);
  const xpub = await app.getExtendedPubkey("m/84'/1'/0'");
  const own = new DefaultWalletPolicy('wpkh(@0/**)', `[73c5da0a/84'/1'/0']${xpub}`);
  sim.state.refuse = true;
  await assert.rejects(app.getWalletAddress(own, null, 0, 0, true), /6985/);
});

test('a locked device and a closed app answer their status words', async () => {
  const { sim, app } = client();
  sim.state.locked = true;
  await assert.rejects(app.getMasterFingerprint(), /5515/);
  sim.state.locked = false;
  sim.state.appClosed = true;
  await assert.rejects(app.getMasterFingerprint(), /6e01/i);
});

test('a main-network device gives xpub keys and bc1 addresses', async () => {
  const { app } = client({ network: 'main' });
  const xpub = await app.getExtendedPubkey("m/84'/0'/0'");
  assert.match(xpub, /^xpub/);
  const policy = new DefaultWalletPolicy('wpkh(@0/**)', `[73c5da0a/84'/0'/0']${xpub}`);
  // BIP-84's first receive address of the test phrase.
  assert.equal(await app.getWalletAddress(policy, null, 0, 0, false), 'bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu');
});

test('a PSBT of the account is signed after the user confirmed it, and the signature holds', async () => {
  const oracle = createRequire(new URL('../../oracle/package.json', import.meta.url));
  const bitcoin = await import(oracle.resolve('bitcoinjs-lib'));
  const { secp256k1 } = await import(oracle.resolve('@noble/curves/secp256k1.js'));
  const { sim, app } = client();
  const xpub = await app.getExtendedPubkey("m/84'/1'/0'");
  const policy = new DefaultWalletPolicy('wpkh(@0/**)', `[73c5da0a/84'/1'/0']${xpub}`);
  const key = (change, index) => master.derive(`m/84'/1'/0'/${change}/${index}`);
  const input = (change, index, amount) => ({
    hash: Buffer.alloc(32, 10 + index),
    index: 1,
    sequence: 0xfffffffd,
    witnessUtxo: { script: btc.p2wpkh(key(change, index).publicKey).script, value: BigInt(amount) },
    bip32Derivation: [{
      masterFingerprint: Buffer.from('73c5da0a', 'hex'),
      path: `m/84'/1'/0'/${change}/${index}`,
      pubkey: Buffer.from(key(change, index).publicKey),
    }],
  });
  const psbt = new bitcoin.Psbt({ network: bitcoin.networks.testnet });
  psbt.addInput(input(0, 2, 60_000));
  psbt.addInput(input(1, 0, 40_000));
  psbt.addOutput({ address: 'tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx', value: 90_000n });

  const signed = await app.signPsbt(psbt.toBase64(), policy, null);
  assert.deepEqual(signed.map(([i]) => i), [0, 1]);
  assert.match(sim.screen.at(-1).text, /90000 fee 10000/);
  for (const [i, sig] of signed) {
    psbt.updateInput(i, { partialSig: [{ pubkey: sig.pubkey, signature: sig.signature }] });
  }
  const validator = (pubkey, hash, signature) => secp256k1.verify(signature, hash, pubkey, { prehash: false, format: 'compact' });
  assert.ok(psbt.validateSignaturesOfAllInputs(validator));
  psbt.finalizeAllInputs();
  assert.equal(psbt.extractTransaction().ins.length, 2);

  sim.state.refuse = true;
  await assert.rejects(app.signPsbt(psbt.toBase64(), policy, null), /6985/);
});
