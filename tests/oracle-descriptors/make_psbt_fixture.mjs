// Writes tests/fixtures/btc/psbt_oracle.json: PSBTs built, updated and signed by
// @bitcoinerlab/descriptors on bitcoinjs-lib for the account forms, with the final transaction
// its finalizer produces. Keys are the test keys 0x01…01, 0x02…02, … as in psbt_flow_test.
// Run: node make_psbt_fixture.mjs > ../fixtures/btc/psbt_oracle.json
import * as desc from '@bitcoinerlab/descriptors';
import * as ecc from '@bitcoinerlab/secp256k1';
import { ECPairFactory } from 'ecpair';
import { Psbt, Transaction, payments } from 'bitcoinjs-lib';

const ECPair = ECPairFactory(ecc);
const { Output } = desc.DescriptorsFactory(ecc);
const network = desc.networks.bitcoin;
const pair = (i) => ECPair.fromPrivateKey(Buffer.alloc(32, i + 1), { network });
const pub = (i) => Buffer.from(pair(i).publicKey).toString('hex');
const withKeys = (t) =>
  t.replace(/K(\d+)/g, (_, i) => pub(Number(i))).replace(/X(\d+)/g, (_, i) => pub(Number(i)).slice(2));

const cases = [
  { name: 'wpkh', descriptor: 'wpkh(K0)', signers: [0] },
  { name: 'sh(wpkh)', descriptor: 'sh(wpkh(K0))', signers: [0] },
  { name: 'sortedmulti 2 of 3', descriptor: 'wsh(sortedmulti(2,K0,K1,K2))', signers: [0, 2] },
  { name: 'inheritance owner', descriptor: 'wsh(or_d(pk(K0),and_v(v:pkh(K1),older(4320))))', signers: [0] },
  { name: 'inheritance heir', descriptor: 'wsh(or_d(pk(K0),and_v(v:pkh(K1),older(4320))))', signers: [1] },
  {
    name: 'vault path 1',
    descriptor: 'wsh(or_d(multi(2,K0,K1,K2),or_i(and_v(v:pkh(K3),older(4320)),and_v(v:pkh(K4),older(8640)))))',
    signers: [3],
  },
  {
    name: 'vault path 0',
    descriptor: 'wsh(or_d(multi(2,K0,K1,K2),or_i(and_v(v:pkh(K3),older(4320)),and_v(v:pkh(K4),older(8640)))))',
    signers: [1, 2],
  },
  // Taproot inputs (updated, unsigned): we keep their fields byte for byte but do not finalise them.
  { name: 'tr key path', descriptor: 'tr(K7)', signers: [7], taproot: true },
  { name: 'tr script path', descriptor: 'tr(K7,{pk(X8),and_v(v:pk(X9),older(10))})', signers: [8], taproot: true },
];

const out = cases.map((c) => {
  const descriptor = withKeys(c.descriptor);
  const output = new Output({
    descriptor,
    network,
    signersPubKeys: c.signers.map((i) => Buffer.from(pair(i).publicKey)),
  });
  const funding = new Transaction();
  funding.version = 2;
  funding.addInput(Buffer.alloc(32, 9), 3);
  funding.addOutput(output.getScriptPubKey(), 100000n);
  const psbt = new Psbt({ network });
  const finalize = output.updatePsbtAsInput({ psbt, txHex: funding.toHex(), vout: 0 });
  psbt.addOutput({ script: payments.p2wpkh({ hash: Buffer.alloc(20, 0x42) }).output, value: 99000n });
  if (c.taproot) return { name: c.name, descriptor, taproot: true, signed: psbt.toBase64(), final_tx: null };
  for (const i of c.signers) desc.signers.signECPair({ psbt, ecpair: pair(i) });
  const signed = psbt.toBase64();
  finalize({ psbt });
  return { name: c.name, descriptor, taproot: !!c.taproot, signed, final_tx: psbt.extractTransaction().toHex() };
});
process.stdout.write(JSON.stringify(out, null, 1) + '\n');
