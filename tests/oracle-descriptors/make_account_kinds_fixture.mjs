// Writes tests/fixtures/wallet/account_kinds_oracle.json: multisig, inheritance and vault
// descriptors written here from the account templates over cosigner keys of BIP-39 test phrases
// (m/48'/c'/0'/2'), with the addresses @bitcoinerlab/descriptors derives from them.
// Run: node make_account_kinds_fixture.mjs > ../fixtures/wallet/account_kinds_oracle.json
import { pbkdf2Sync } from 'node:crypto';
import * as desc from '@bitcoinerlab/descriptors';
import { BIP32Factory } from 'bip32';
import * as ecc from '@bitcoinerlab/secp256k1';

const bip32 = BIP32Factory(ecc);
const { Output } = desc.DescriptorsFactory(ecc);
const hex = (b) => Buffer.from(b).toString('hex');

const phrases = [
  'abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about',
  'legal winner thank year wave sausage worth useful legal winner thank yellow',
  'letter advice cage absurd amount doctor acoustic avoid letter advice cage above',
  'zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo wrong',
];

const networks = { bitcoin: desc.networks.bitcoin, regtest: desc.networks.regtest };
const coin = (net) => (net === 'bitcoin' ? 0 : 1);

// BIP-39 seed (empty passphrase), BIP-32 master, the cosigner key as "[fp/48'/c'/0'/2']xpub".
const cosignerKey = (phrase, net) => {
  const seed = pbkdf2Sync(Buffer.from(phrase.normalize('NFKD')), Buffer.from('mnemonic'), 2048, 64, 'sha512');
  const root = bip32.fromSeed(seed, networks[net]);
  const path = `48'/${coin(net)}'/0'/2'`;
  return `[${hex(root.fingerprint)}/${path}]${root.derivePath(`m/${path}`).neutered().toBase58()}`;
};

const byText = (a, b) => (Buffer.compare(Buffer.from(a), Buffer.from(b)));

const multisig = (k, keys) =>
  `wsh(sortedmulti(${k},${keys.map((x) => `${x}/<0;1>/*`).sort(byText).join(',')}))`;

const inheritance = (owner, heir, blocks) =>
  `wsh(or_d(pk(${owner}/<0;1>/*),and_v(v:pkh(${heir}/<0;1>/*),older(${blocks}))))`;

// keys[0] is the wallet's own key; paths index keys as given.
const vault = (keys, paths) => {
  const sorted = keys.map((text, i) => ({ text, i })).sort((a, b) => byText(a.text, b.text));
  const position = (i) => sorted.findIndex((s) => s.i === i);
  const renumbered = paths.map((p) => ({
    threshold: p.threshold,
    keys: p.keys.map(position).sort((a, b) => a - b),
    blocks: p.blocks,
  }));
  const fragments = renumbered.map((p, i) => {
    const ks = p.keys.map((k) => `${sorted[k].text}/<${2 * i};${2 * i + 1}>/*`);
    const body = ks.length === 1 ? (p.blocks ? `v:pkh(${ks[0]})` : `pk(${ks[0]})`)
      : `${p.blocks ? 'v:' : ''}multi(${p.threshold},${ks.join(',')})`;
    return p.blocks ? `and_v(${body},older(${p.blocks}))` : body;
  });
  let nested = fragments[fragments.length - 1];
  for (let j = fragments.length - 2; j >= 1; j--) nested = `or_i(${fragments[j]},${nested})`;
  return { text: `wsh(or_d(${fragments[0]},${nested}))`, paths: renumbered, me: position(0) };
};

const key = (i, net) => cosignerKey(phrases[i], net);

const cases = [
  { name: 'multisig 2 of 3', network: 'bitcoin', text: multisig(2, [0, 2, 1].map((i) => key(i, 'bitcoin'))) },
  { name: 'multisig 3 of 4', network: 'regtest', text: multisig(3, [0, 3, 1, 2].map((i) => key(i, 'regtest'))) },
  { name: 'inheritance owner', network: 'bitcoin', text: inheritance(key(0, 'bitcoin'), key(1, 'bitcoin'), 4320) },
  { name: 'inheritance heir', network: 'regtest', text: inheritance(key(2, 'regtest'), key(0, 'regtest'), 1) },
  {
    name: 'vault 3 keys 3 paths', network: 'bitcoin',
    ...vault([0, 1, 2].map((i) => key(i, 'bitcoin')), [
      { threshold: 2, keys: [0, 1, 2], blocks: 0 },
      { threshold: 1, keys: [1], blocks: 4320 },
      { threshold: 1, keys: [2, 0], blocks: 8640 },
    ]),
  },
  {
    name: 'vault 4 keys 4 paths', network: 'regtest',
    ...vault([0, 3, 1, 2].map((i) => key(i, 'regtest')), [
      { threshold: 3, keys: [0, 1, 2, 3], blocks: 0 },
      { threshold: 2, keys: [3, 1], blocks: 10 },
      { threshold: 1, keys: [2], blocks: 20 },
      { threshold: 1, keys: [0], blocks: 65535 },
    ]),
  },
  {
    name: 'vault 2 keys 2 paths', network: 'bitcoin',
    ...vault([0, 1].map((i) => key(i, 'bitcoin')), [
      { threshold: 1, keys: [1], blocks: 0 },
      { threshold: 1, keys: [0], blocks: 4320 },
    ]),
  },
];

const branch = (text, side) => text.replace(/<(\d+);(\d+)>/g, (_, a, b) => (side === 0 ? a : b));
const addresses = (text, net, side) => [0, 1, 24].map((index) =>
  new Output({ descriptor: branch(text, side), index, network: networks[net] }).getAddress());

const out = {
  keys: Object.fromEntries(['bitcoin', 'regtest'].map((net) => [net, phrases.map((p) => cosignerKey(p, net))])),
  cases: cases.map((c) => ({
    name: c.name,
    network: c.network,
    descriptor: `${c.text}#${desc.checksum(c.text)}`,
    ...(c.paths ? { paths: c.paths, me: c.me } : {}),
    receive: addresses(c.text, c.network, 0),
    change: addresses(c.text, c.network, 1),
  })),
};
process.stdout.write(JSON.stringify(out, null, 1) + '\n');
