// Answers the C++ differential tests with results from independent implementations:
// @scure/bip39 + @scure/bip32 (phrases, seeds, keys), @scure/btc-signer (addresses),
// bitcoinjs-lib (transactions, txids, sighashes) and @noble/curves (signatures).
// Usage: node btc_oracle.mjs request.json  -> JSON answer on standard output.
import { readFileSync } from 'node:fs';
import * as bip39 from '@scure/bip39';
import { wordlist } from '@scure/bip39/wordlists/english.js';
import { HDKey } from '@scure/bip32';
import * as btc from '@scure/btc-signer';
import { Transaction } from 'bitcoinjs-lib';
import { secp256k1 } from '@noble/curves/secp256k1.js';
import { sha256 } from '@noble/hashes/sha2.js';

const hex = (b) => Buffer.from(b).toString('hex');
const unhex = (h) => Uint8Array.from(Buffer.from(h, 'hex'));

const NETWORKS = {
  bitcoin: { addr: btc.NETWORK, versions: { private: 0x0488ade4, public: 0x0488b21e } },
  testnet: { addr: btc.TEST_NETWORK, versions: { private: 0x04358394, public: 0x043587cf } },
  testnet4: { addr: btc.TEST_NETWORK, versions: { private: 0x04358394, public: 0x043587cf } },
  signet: { addr: btc.TEST_NETWORK, versions: { private: 0x04358394, public: 0x043587cf } },
  regtest: { addr: { ...btc.TEST_NETWORK, bech32: 'bcrt' }, versions: { private: 0x04358394, public: 0x043587cf } },
};

function keyCase(c) {
  const net = NETWORKS[c.network];
  const mnemonic = bip39.entropyToMnemonic(unhex(c.entropy), wordlist);
  const seed = bip39.mnemonicToSeedSync(mnemonic, c.passphrase);
  const master = HDKey.fromMasterSeed(seed, net.versions);
  const k = master.derive(c.path);
  const pub = k.publicKey;
  const a = net.addr;
  return {
    mnemonic,
    seed: hex(seed),
    master_fingerprint: master.fingerprint,
    xprv: k.privateExtendedKey,
    xpub: k.publicExtendedKey,
    parent_fingerprint: k.parentFingerprint,
    p2pkh: btc.p2pkh(pub, a).address,
    p2sh_p2wpkh: btc.p2sh(btc.p2wpkh(pub, a), a).address,
    p2wpkh: btc.p2wpkh(pub, a).address,
    p2tr: btc.p2tr(pub.slice(1), undefined, a).address,
  };
}

function txCase(c) {
  const tx = Transaction.fromHex(c.hex);
  const sighashes = c.sighashes.map((s) => {
    if (s.kind === 'legacy') return hex(tx.hashForSignature(s.input, unhex(s.script), s.hash_type));
    if (s.kind === 'v0')
      return hex(tx.hashForWitnessV0(s.input, unhex(s.script), BigInt(s.amount), s.hash_type));
    const scripts = s.prevouts.map((p) => unhex(p[0]));
    const values = s.prevouts.map((p) => BigInt(p[1]));
    const leaf = s.leaf ? unhex(s.leaf) : undefined;
    return hex(tx.hashForWitnessV1(s.input, scripts, values, s.hash_type, leaf));
  });
  return {
    txid: tx.getId(),
    wtxid: hex(Buffer.from(tx.getHash(true)).reverse()),
    weight: tx.weight(),
    vsize: tx.virtualSize(),
    hex: tx.toHex(),
    sighashes,
  };
}

function messageCase(c) {
  const msg = Buffer.from(c.message, 'utf8');
  const len = msg.length < 253 ? Buffer.from([msg.length]) : Buffer.from([0xfd, msg.length & 0xff, msg.length >> 8]);
  const pre = Buffer.concat([Buffer.from([0x18]), Buffer.from('Bitcoin Signed Message:\n'), len, msg]);
  const h = sha256(sha256(pre));
  const sk = unhex(c.key);
  const rec = secp256k1.sign(h, sk, { prehash: false, format: 'recovered' });
  const sig = Buffer.concat([Buffer.from([39 + rec[0]]), Buffer.from(rec.slice(1))]);
  const der = secp256k1.sign(h, sk, { prehash: false, format: 'der' });
  return { hash: hex(h), signature: sig.toString('base64'), der: hex(der) };
}

const req = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const out = {
  keys: (req.keys || []).map(keyCase),
  txs: (req.txs || []).map(txCase),
  messages: (req.messages || []).map(messageCase),
};
process.stdout.write(JSON.stringify(out));
