// Writes tests/fixtures/btc/descriptor_oracle.json: descriptors of the account forms and the
// BIP-380..386 shapes, with the scripts and addresses @bitcoinerlab/descriptors derives.
// Run: node make_descriptor_fixture.mjs > ../fixtures/btc/descriptor_oracle.json
import * as desc from '@bitcoinerlab/descriptors';
import { BIP32Factory } from 'bip32';
import * as ecc from '@bitcoinerlab/secp256k1';

const bip32 = BIP32Factory(ecc);
const { Output } = desc.DescriptorsFactory(ecc);
const hex = (b) => (b ? Buffer.from(b).toString('hex') : null);

// Account keys: [fingerprint/path]xpub from fixed seeds, on main and test networks.
const accountKey = (seedByte, path, testnet) => {
  const net = testnet ? desc.networks.testnet : desc.networks.bitcoin;
  const root = bip32.fromSeed(Buffer.alloc(32, seedByte), net);
  const xpub = root.derivePath(path).neutered().toBase58();
  return `[${hex(root.fingerprint)}/${path.slice(2)}]${xpub}`;
};
const cos = (i, testnet = false) => accountKey(i + 1, `m/48'/${testnet ? 1 : 0}'/0'/2'`, testnet);
const pubkey = (i) => hex(bip32.fromSeed(Buffer.alloc(32, 100 + i)).publicKey);
const xonly = (i) => pubkey(i).slice(2);

const single = accountKey(1, "m/84'/0'/0'", false);
const singleTest = accountKey(1, "m/84'/1'/0'", true);
const tr = accountKey(1, "m/86'/0'/0'", false);
const sorted = (keys, suffix) => keys.map((k) => k + suffix).sort();

// Each form: multipath text (what an account stores) with the per-branch suffix pairs.
const mp = (a, b) => `/<${a};${b}>/*`;
const forms = [
  { text: `wpkh(${single}${mp(0, 1)})`, testnet: false },
  { text: `wpkh(${singleTest}${mp(0, 1)})`, testnet: true },
  { text: `pkh(${single}${mp(0, 1)})`, testnet: false },
  { text: `sh(wpkh(${single}${mp(0, 1)}))`, testnet: false },
  { text: `wsh(sortedmulti(2,${sorted([cos(0), cos(1), cos(2)], mp(0, 1)).join(',')}))`, testnet: false },
  { text: `wsh(sortedmulti(15,${sorted(Array.from({ length: 15 }, (_, i) => cos(i)), mp(0, 1)).join(',')}))`, testnet: false },
  { text: `sh(wsh(sortedmulti(2,${[cos(0), cos(1), cos(2)].map((k) => k + mp(0, 1)).join(',')})))`, testnet: false },
  { text: `sh(sortedmulti(2,${[cos(0, true), cos(1, true)].map((k) => k + mp(0, 1)).join(',')}))`, testnet: true },
  { text: `wsh(multi(2,${[cos(2), cos(0), cos(1)].map((k) => k + mp(0, 1)).join(',')}))`, testnet: false },
  { text: `wsh(or_d(pk(${cos(0)}${mp(0, 1)}),and_v(v:pkh(${cos(1)}${mp(0, 1)}),older(4320))))`, testnet: false },
  { text: `wsh(or_d(pk(${cos(0, true)}${mp(0, 1)}),and_v(v:pkh(${cos(1, true)}${mp(0, 1)}),older(1))))`, testnet: true },
  { text: `wsh(or_d(multi(2,${cos(0)}${mp(0, 1)},${cos(1)}${mp(0, 1)},${cos(2)}${mp(0, 1)}),or_i(and_v(v:pkh(${cos(1)}${mp(2, 3)}),older(4320)),and_v(v:pkh(${cos(2)}${mp(4, 5)}),older(8640)))))`, testnet: false },
  { text: `wsh(or_d(multi(2,${cos(0)}${mp(0, 1)},${cos(1)}${mp(0, 1)},${cos(2)}${mp(0, 1)}),or_i(and_v(v:multi(1,${cos(1)}${mp(2, 3)},${cos(2)}${mp(2, 3)}),older(4320)),or_i(and_v(v:pkh(${cos(2)}${mp(4, 5)}),older(8640)),and_v(v:pkh(${cos(0)}${mp(6, 7)}),older(12960))))))`, testnet: false },
  { text: `tr(${tr}${mp(0, 1)})`, testnet: false },
  { text: `tr(${xonly(0)},{pk(${xonly(1)}),and_v(v:pk(${xonly(2)}),older(144))})`, testnet: false },
  { text: `tr(${pubkey(3)},{{pk(${xonly(1)}),pk(${xonly(2)})},pk(${xonly(4)})})`, testnet: false },
  { text: `pk(${pubkey(0)})`, testnet: false },
  { text: `pkh(${pubkey(1)})`, testnet: false },
  { text: `sh(multi(1,${pubkey(0)},${pubkey(1)}))`, testnet: false },
  { text: `wsh(pkh(${pubkey(2)}))`, testnet: false },
];

const branches = (text) => {
  const m = [...text.matchAll(/<(\d+);(\d+)>/g)];
  if (m.length === 0) return [text];
  return [0, 1].map((side) => text.replace(/<(\d+);(\d+)>/g, (_, a, b) => (side === 0 ? a : b)));
};

const cases = forms.map(({ text, testnet }) => {
  const network = testnet ? desc.networks.testnet : desc.networks.bitcoin;
  return {
    descriptor: text,
    checksum: desc.checksum(text),
    testnet,
    paths: branches(text).map((single) => ({
      descriptor: single,
      checksum: desc.checksum(single),
      derived: [0, 1, 7].map((index) => {
        const o = new Output({ descriptor: single, index: single.includes('*') ? index : undefined, network });
        return {
          index,
          script_pubkey: hex(o.getScriptPubKey()),
          address: (() => { try { return o.getAddress(); } catch { return null; } })(),
          witness_script: hex(o.getWitnessScript()),
          redeem_script: hex(o.getRedeemScript()),
        };
      }),
    })),
  };
});
process.stdout.write(JSON.stringify(cases, null, 1) + '\n');
