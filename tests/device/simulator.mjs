// A simulated Ledger signer running the Bitcoin app (protocol of app version 2.1 and later): the
// APDUs the wallet uses, with the app's interrupted execution (the device asks the client for
// preimages and Merkle proofs of what the request committed to, and checks every answer).
// It holds a BIP-32 key from a test phrase. Its `state` plays the person at the device:
//   locked    every APDU answers 0x5515 (the device is locked)
//   appClosed every APDU answers 0x6e01 (the dashboard, no Bitcoin app)
//   refuse    requests that show something on the screen answer 0x6985
//   silent    no answer at all (a device that hangs)
//   away      requests that show something on the screen never end (nobody confirms)
//   otherAccount  a hostile device: asked for an extended key, it answers the one of account 7'
//   otherPurpose  the same, answering the key of purpose 44' in place of the one asked for
//   otherCoin     the same, answering the key of the other network's coin type in this network's
//                 version (a mainnet key as a tpub)
//   ownNetwork    as the real app: a key of the other network's coin type answers 0x6a80
import { createHash } from 'node:crypto';
import { HDKey } from '@scure/bip32';
import { mnemonicToSeedSync } from '@scure/bip39';
import * as btc from '@scure/btc-signer';

export const TEST_PHRASE =
  'abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about';

const VERSIONS = {
  main: { private: 0x0488ade4, public: 0x0488b21e },
  test: { private: 0x04358394, public: 0x043587cf },
};

export const SW = {
  OK: 0x9000,
  DENY: 0x6985,
  WRONG_P1P2: 0x6a86,
  WRONG_DATA_LENGTH: 0x6a87,
  INCORRECT_DATA: 0x6a80,
  INS_NOT_SUPPORTED: 0x6d00,
  CLA_NOT_SUPPORTED: 0x6e00,
  BAD_STATE: 0xb007,
  INTERRUPTED: 0xe000,
  LOCKED: 0x5515,
  APP_CLOSED: 0x6e01,
};

const H = 0x80000000;

export function sha256(...parts) {
  const h = createHash('sha256');
  for (const p of parts) h.update(p);
  return h.digest();
}

export function varint(n) {
  if (n < 0xfd) return Buffer.from([n]);
  if (n <= 0xffff) {
    const b = Buffer.alloc(3);
    b[0] = 0xfd;
    b.writeUInt16LE(n, 1);
    return b;
  }
  const b = Buffer.alloc(5);
  b[0] = 0xfe;
  b.writeUInt32LE(n, 1);
  return b;
}

function readVarint(buf, at) {
  const first = buf[at];
  if (first === undefined) throw new DeviceError(SW.INCORRECT_DATA);
  if (first < 0xfd) return [first, at + 1];
  if (first === 0xfd && at + 3 <= buf.length) return [buf.readUInt16LE(at + 1), at + 3];
  if (first === 0xfe && at + 5 <= buf.length) return [buf.readUInt32LE(at + 1), at + 5];
  throw new DeviceError(SW.INCORRECT_DATA);
}

function splitPoint(n) {
  let k = 1;
  while (k * 2 < n) k *= 2;
  return k;
}

// The root a leaf hash and its bottom-up proof lead to, in a tree of n leaves.
function rootFromProof(n, i, leaf, proof) {
  if (n === 1) {
    if (proof.length !== 0) throw new DeviceError(SW.INCORRECT_DATA);
    return leaf;
  }
  if (proof.length === 0) throw new DeviceError(SW.INCORRECT_DATA);
  const k = splitPoint(n);
  const sibling = proof[proof.length - 1];
  const rest = proof.slice(0, -1);
  if (i < k) return sha256(Buffer.from([1]), rootFromProof(k, i, leaf, rest), sibling);
  return sha256(Buffer.from([1]), sibling, rootFromProof(n - k, i - k, leaf, rest));
}

class DeviceError extends Error {
  constructor(sw) {
    super(`status 0x${sw.toString(16)}`);
    this.sw = sw;
  }
}

function statusOnly(sw) {
  const b = Buffer.alloc(2);
  b.writeUInt16BE(sw);
  return b;
}

function withStatus(data, sw = SW.OK) {
  return Buffer.concat([data, statusOnly(sw)]);
}

export class LedgerSimulator {
  constructor({ phrase = TEST_PHRASE, network = 'test' } = {}) {
    this.network = network;
    this.master = HDKey.fromMasterSeed(mnemonicToSeedSync(phrase), VERSIONS[network]);
    this.state = { locked: false, appClosed: false, refuse: false, silent: false, away: false, otherAccount: false, otherPurpose: false, otherCoin: false, ownNetwork: false };
    this.requests = 0; // APDUs that started a request
    this.received = 0; // APDUs that arrived, answered or not
    // What the screen showed, newest last, for tests: { kind, text }.
    this.screen = [];
    this.pending = null; // the running request waiting for a CONTINUE
  }

  get fingerprint() {
    const b = Buffer.alloc(4);
    b.writeUInt32BE(this.master.fingerprint >>> 0);
    return b;
  }

  // One APDU in, its answer (data and status word) out; null when the device stays silent.
  async exchange(apdu) {
    apdu = Buffer.from(apdu);
    this.received++;
    if (this.state.silent) return null;
    if (this.state.locked) return statusOnly(SW.LOCKED);
    if (this.state.appClosed) return statusOnly(SW.APP_CLOSED);
    if (apdu.length < 5 || apdu[4] !== apdu.length - 5) return statusOnly(SW.WRONG_DATA_LENGTH);
    const [cla, ins, p1, p2] = apdu;
    const data = apdu.subarray(5);
    if (cla === 0xf8 && ins === 0x01) {
      if (!this.pending) return statusOnly(SW.BAD_STATE);
      const resolve = this.pending;
      this.pending = null;
      const answer = new Promise((r) => (this.answered = r));
      resolve(data);
      return answer;
    }
    if (cla === 0xb0 && ins === 0x01) return this.appAndVersion();
    if (cla !== 0xe1) return statusOnly(SW.CLA_NOT_SUPPORTED);
    if (p1 !== 0 || (p2 !== 0 && p2 !== 1)) return statusOnly(SW.WRONG_P1P2);
    const handler = {
      0x00: (d) => this.getExtendedPubkey(d),
      0x03: (d) => this.getWalletAddress(d),
      0x04: (d) => this.signPsbt(d),
      0x05: () => this.fingerprint,
    }[ins];
    if (!handler) return statusOnly(SW.INS_NOT_SUPPORTED);
    this.requests++;
    this.pending = null;
    const answer = new Promise((r) => (this.answered = r));
    Promise.resolve()
      .then(() => handler(data))
      .then(
        (out) => this.reply(withStatus(out)),
        (e) => {
          if (!(e instanceof DeviceError)) throw e;
          this.reply(statusOnly(e.sw));
        },
      );
    return answer;
  }

  // Answers the APDU in flight.
  reply(answer) {
    const done = this.answered;
    this.answered = null;
    if (done) done(answer);
  }

  // Interrupts the request with a client command and waits for the client's CONTINUE data.
  ask(request) {
    return new Promise((resolve) => {
      this.pending = resolve;
      this.reply(withStatus(request, SW.INTERRUPTED));
    });
  }

  appAndVersion() {
    const name = Buffer.from(this.network === 'main' ? 'Bitcoin' : 'Bitcoin Test', 'ascii');
    const version = Buffer.from('2.2.4', 'ascii');
    return withStatus(
      Buffer.concat([Buffer.from([1, name.length]), name, Buffer.from([version.length]), version, Buffer.from([1, 0])]),
    );
  }

  // A confirmation on the screen: refused, never answered, or confirmed.
  async confirm(kind, text) {
    this.screen.push({ kind, text });
    if (this.state.refuse) throw new DeviceError(SW.DENY);
    if (this.state.away) return new Promise(() => {});
  }

  getExtendedPubkey(d) {
    if (d.length < 2) throw new DeviceError(SW.WRONG_DATA_LENGTH);
    const display = d[0];
    const n = d[1];
    if (display > 1 || n > 8 || d.length !== 2 + 4 * n) throw new DeviceError(SW.WRONG_DATA_LENGTH);
    const path = [];
    for (let i = 0; i < n; i++) path.push(d.readUInt32BE(2 + 4 * i));
    if (!display && !standardPath(path)) throw new DeviceError(SW.INCORRECT_DATA);
    if (this.state.ownNetwork && path.length >= 2 && path[1] !== H + (this.network === 'main' ? 0 : 1)) {
      throw new DeviceError(SW.INCORRECT_DATA);
    }
    let answered = path;
    if (this.state.otherAccount) answered = [...path.slice(0, -1), H + 7];
    if (this.state.otherPurpose) answered = [H + 44, ...path.slice(1)];
    if (this.state.otherCoin) answered = [path[0], H + (this.network === 'main' ? 1 : 0), ...path.slice(2)];
    const xpub = this.derive(answered).publicExtendedKey;
    const out = Buffer.from(xpub, 'ascii');
    if (display) return this.confirm('xpub', xpub).then(() => out);
    return out;
  }

  derive(path) {
    let k = this.master;
    for (const step of path) k = k.deriveChild(step);
    return k;
  }

  // Asks the client for a preimage (GET_PREIMAGE, then GET_MORE_ELEMENTS) and checks its hash.
  async preimage(hash) {
    const first = await this.ask(Buffer.concat([Buffer.from([0x40, 0x00]), hash]));
    let [len, at] = readVarint(first, 0);
    const b = first[at];
    if (b === undefined || first.length !== at + 1 + b || b > len) throw new DeviceError(SW.INCORRECT_DATA);
    const parts = [first.subarray(at + 1)];
    let got = b;
    while (got < len) {
      const more = await this.ask(Buffer.from([0xa0]));
      const [count, size] = more;
      if (size !== 1 || more.length !== 2 + count || count === 0) throw new DeviceError(SW.INCORRECT_DATA);
      parts.push(more.subarray(2));
      got += count;
    }
    const pre = Buffer.concat(parts);
    if (pre.length !== len || !sha256(pre).equals(hash)) throw new DeviceError(SW.INCORRECT_DATA);
    return pre;
  }

  // Asks for leaf i of the tree with the root and n leaves, and checks its proof.
  async merkleLeaf(root, n, i) {
    const r = await this.ask(Buffer.concat([Buffer.from([0x41]), root, varint(n), varint(i)]));
    if (r.length < 34) throw new DeviceError(SW.INCORRECT_DATA);
    const leaf = r.subarray(0, 32);
    const proofLen = r[32];
    const p = r[33];
    if (r.length !== 34 + 32 * p || p > proofLen) throw new DeviceError(SW.INCORRECT_DATA);
    const proof = [];
    for (let k = 0; k < p; k++) proof.push(r.subarray(34 + 32 * k, 66 + 32 * k));
    while (proof.length < proofLen) {
      const more = await this.ask(Buffer.from([0xa0]));
      const [count, size] = more;
      if (size !== 32 || count === 0 || more.length !== 2 + 32 * count) throw new DeviceError(SW.INCORRECT_DATA);
      for (let k = 0; k < count; k++) proof.push(more.subarray(2 + 32 * k, 34 + 32 * k));
    }
    if (proof.length !== proofLen || !rootFromProof(n, i, leaf, proof).equals(root)) {
      throw new DeviceError(SW.INCORRECT_DATA);
    }
    return Buffer.from(leaf);
  }

  async merkleElement(root, n, i) {
    const leaf = await this.merkleLeaf(root, n, i);
    const pre = await this.preimage(leaf);
    if (pre[0] !== 0) throw new DeviceError(SW.INCORRECT_DATA);
    return pre.subarray(1);
  }

  // The wallet policy behind the id, read from the client and checked piece by piece.
  async walletPolicy(id) {
    const ser = await this.preimage(id);
    if (ser[0] !== 0x02) throw new DeviceError(SW.INCORRECT_DATA);
    const nameLen = ser[1];
    const name = ser.subarray(2, 2 + nameLen).toString('ascii');
    let [templateLen, at] = readVarint(ser, 2 + nameLen);
    const templateHash = ser.subarray(at, at + 32);
    let nKeys;
    [nKeys, at] = readVarint(ser, at + 32);
    const keysRoot = ser.subarray(at, at + 32);
    if (at + 32 !== ser.length) throw new DeviceError(SW.INCORRECT_DATA);
    const template = (await this.preimage(templateHash)).toString('ascii');
    if (template.length !== templateLen) throw new DeviceError(SW.INCORRECT_DATA);
    const keys = [];
    for (let i = 0; i < nKeys; i++) keys.push((await this.merkleElement(keysRoot, nKeys, i)).toString('ascii'));
    return { name, template, keys };
  }

  // The one key of a default single-key BIP-84 policy, checked to be this device's own.
  ownSingleKey(policy) {
    if (policy.name !== '' || policy.keys.length !== 1) throw new DeviceError(SW.INCORRECT_DATA);
    if (policy.template !== 'wpkh(@0/**)' && policy.template !== 'wpkh(@0/<0;1>/*)') {
      throw new DeviceError(SW.INCORRECT_DATA);
    }
    const m = /^\[([0-9a-f]{8})((?:\/\d+['h])*)\]([1-9A-HJ-NP-Za-km-z]+)$/.exec(policy.keys[0]);
    if (!m || m[1] !== this.fingerprint.toString('hex')) throw new DeviceError(SW.INCORRECT_DATA);
    const path = m[2]
      .split('/')
      .slice(1)
      .map((s) => (parseInt(s, 10) | H) >>> 0);
    const coin = this.network === 'main' ? 0 : 1;
    if (path.length !== 3 || path[0] !== (84 | H) >>> 0 || path[1] !== (coin | H) >>> 0) {
      throw new DeviceError(SW.INCORRECT_DATA);
    }
    const account = this.derive(path);
    if (account.publicExtendedKey !== m[3]) throw new DeviceError(SW.INCORRECT_DATA);
    return { account, path };
  }

  address(pubkey) {
    const net = this.network === 'main' ? btc.NETWORK : btc.TEST_NETWORK;
    return btc.p2wpkh(pubkey, net).address;
  }

  async getWalletAddress(d) {
    if (d.length !== 70) throw new DeviceError(SW.WRONG_DATA_LENGTH);
    const display = d[0];
    const id = d.subarray(1, 33);
    const hmac = d.subarray(33, 65);
    const change = d[65];
    const index = d.readUInt32BE(66);
    if (display > 1 || change > 1 || !hmac.equals(Buffer.alloc(32))) throw new DeviceError(SW.INCORRECT_DATA);
    const policy = await this.walletPolicy(id);
    const { account } = this.ownSingleKey(policy);
    const address = this.address(account.deriveChild(change).deriveChild(index).publicKey);
    if (display) await this.confirm('address', address);
    return Buffer.from(address, 'ascii');
  }

  // The value of a key in a Merkleized map, or null when the client says it has none.
  async mapGet(map, key) {
    const keyHash = sha256(Buffer.from([0]), key);
    const r = await this.ask(Buffer.concat([Buffer.from([0x42]), map.keysRoot, keyHash]));
    if (r[0] !== 1) return null;
    const [index, end] = readVarint(r, 1);
    if (end !== r.length || index >= map.n) throw new DeviceError(SW.INCORRECT_DATA);
    if (!(await this.merkleLeaf(map.keysRoot, map.n, index)).equals(keyHash)) {
      throw new DeviceError(SW.INCORRECT_DATA);
    }
    const pre = await this.preimage(await this.merkleLeaf(map.valuesRoot, map.n, index));
    if (pre[0] !== 0) throw new DeviceError(SW.INCORRECT_DATA);
    return pre.subarray(1);
  }

  async mapKeys(map) {
    const keys = [];
    for (let i = 0; i < map.n; i++) keys.push(await this.merkleElement(map.keysRoot, map.n, i));
    return keys;
  }

  async required(map, key) {
    const v = await this.mapGet(map, Buffer.from(key));
    if (v === null) throw new DeviceError(SW.INCORRECT_DATA);
    return v;
  }

  // Signs every input whose key derivation is this device's own under the policy's account,
  // after the user confirmed the outputs and the fee; each signature is yielded.
  async signPsbt(d) {
    let [n, at] = readVarint(d, 0);
    const global = { n, keysRoot: d.subarray(at, at + 32), valuesRoot: d.subarray(at + 32, at + 64) };
    let nIn, nOut;
    [nIn, at] = readVarint(d, at + 64);
    const inputsRoot = d.subarray(at, at + 32);
    [nOut, at] = readVarint(d, at + 32);
    const outputsRoot = d.subarray(at, at + 32);
    const id = d.subarray(at + 32, at + 64);
    const hmac = d.subarray(at + 64, at + 96);
    if (at + 96 !== d.length || !hmac.equals(Buffer.alloc(32))) throw new DeviceError(SW.INCORRECT_DATA);
    const { account, path } = this.ownSingleKey(await this.walletPolicy(id));

    const commitment = async (root, count, i) => {
      const c = await this.merkleElement(root, count, i);
      const [size, from] = readVarint(c, 0);
      if (from + 64 !== c.length) throw new DeviceError(SW.INCORRECT_DATA);
      return { n: size, keysRoot: c.subarray(from, from + 32), valuesRoot: c.subarray(from + 32) };
    };
    const version = (await this.required(global, [0x02])).readUInt32LE(0);
    const locktime = (await this.mapGet(global, Buffer.from([0x03])))?.readUInt32LE(0) ?? 0;
    const tx = new btc.Transaction({ version, lockTime: locktime, allowUnknownOutputs: true });
    const own = [];
    let inSum = 0n;
    for (let i = 0; i < nIn; i++) {
      const map = await commitment(inputsRoot, nIn, i);
      const txid = Buffer.from(await this.required(map, [0x0e])).reverse();
      const index = (await this.required(map, [0x0f])).readUInt32LE(0);
      const sequence = (await this.mapGet(map, Buffer.from([0x10])))?.readUInt32LE(0) ?? 0xffffffff;
      const utxo = await this.required(map, [0x01]);
      const amount = utxo.readBigInt64LE(0);
      const [scriptLen, from] = readVarint(utxo, 8);
      const script = utxo.subarray(from, from + scriptLen);
      inSum += amount;
      tx.addInput({ txid, index, sequence, witnessUtxo: { script, amount } });
      for (const key of await this.mapKeys(map)) {
        if (key[0] !== 0x06 || key.length !== 34) continue;
        const origin = await this.mapGet(map, key);
        if (origin.length !== 4 + 4 * 5 || !origin.subarray(0, 4).equals(this.fingerprint)) continue;
        const steps = [];
        for (let k = 4; k < origin.length; k += 4) steps.push(origin.readUInt32LE(k));
        if (steps.slice(0, 3).some((s, k) => s !== path[k]) || steps[3] > 1) continue;
        const child = account.deriveChild(steps[3]).deriveChild(steps[4]);
        if (!Buffer.from(child.publicKey).equals(key.subarray(1))) continue;
        if (!Buffer.from(btc.p2wpkh(child.publicKey).script).equals(script)) continue;
        own.push({ i, child });
      }
    }
    let outSum = 0n;
    const shown = [];
    for (let i = 0; i < nOut; i++) {
      const map = await commitment(outputsRoot, nOut, i);
      const amount = (await this.required(map, [0x03])).readBigInt64LE(0);
      const script = await this.required(map, [0x04]);
      outSum += amount;
      tx.addOutput({ script, amount });
      shown.push(`${amount}`);
    }
    if (outSum > inSum) throw new DeviceError(SW.INCORRECT_DATA);
    await this.confirm('transaction', `${shown.join(' + ')} fee ${inSum - outSum}`);
    for (const { i, child } of own) {
      tx.signIdx(child.privateKey, i, [btc.SigHash.ALL]);
      const [[pubkey, sig]] = tx.getInput(i).partialSig;
      await this.ask(Buffer.concat([Buffer.from([0x10]), varint(i), Buffer.from([pubkey.length]), pubkey, sig]));
    }
    return Buffer.alloc(0);
  }
}

// BIP-44/49/84/86 account or address paths and BIP-48 account paths, of either coin.
function standardPath(path) {
  const hardened = (s) => s >= H;
  const purpose = path[0] - H;
  if (path.length < 3 || !path.slice(0, 3).every(hardened)) return false;
  if (path[1] - H > 1) return false;
  if (purpose === 48) return path.length === 4 && hardened(path[3]);
  if (![44, 49, 84, 86].includes(purpose)) return false;
  return path.length === 3 || (path.length === 5 && !hardened(path[3]) && !hardened(path[4]) && path[3] <= 1);
}
