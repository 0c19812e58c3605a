// Regtest address text <-> output script. bcoin's own regtest prefixes differ from the ones
// every other node uses ("bcrt", 111, 196), so the codec lives here.
import { createHash } from 'node:crypto';
import { bech32, bech32m, createBase58check } from '@scure/base';

const HRP = 'bcrt';
const P2PKH = 111;
const P2SH = 196;
const base58check = createBase58check((data) => createHash('sha256').update(data).digest());

// Returns the output script for a regtest address, or null when the text is none.
export function addressToScript(text) {
  if (typeof text !== 'string') return null;
  const lower = text.toLowerCase();
  if (lower.startsWith(`${HRP}1`)) {
    if (text !== lower && text !== text.toUpperCase()) return null;
    return segwitScript(lower);
  }
  let raw;
  try {
    raw = base58check.decode(text);
  } catch {
    return null;
  }
  if (raw.length !== 21) return null;
  const hash = Buffer.from(raw.subarray(1));
  if (raw[0] === P2PKH) return Buffer.concat([Buffer.from('76a914', 'hex'), hash, Buffer.from('88ac', 'hex')]);
  if (raw[0] === P2SH) return Buffer.concat([Buffer.from('a914', 'hex'), hash, Buffer.from('87', 'hex')]);
  return null;
}

function segwitScript(text) {
  for (const codec of [bech32, bech32m]) {
    let decoded;
    try {
      decoded = codec.decode(text, 90);
    } catch {
      continue;
    }
    if (decoded.prefix !== HRP || decoded.words.length === 0) return null;
    const version = decoded.words[0];
    if (version > 16 || (version === 0) !== (codec === bech32)) return null;
    let program;
    try {
      program = Buffer.from(codec.fromWords(decoded.words.slice(1)));
    } catch {
      return null;
    }
    if (program.length < 2 || program.length > 40) return null;
    if (version === 0 && program.length !== 20 && program.length !== 32) return null;
    return Buffer.concat([Buffer.from([version === 0 ? 0 : 0x50 + version, program.length]), program]);
  }
  return null;
}

// Returns the address of an output script, or null for scripts without one.
export function scriptToAddress(script) {
  const s = Buffer.from(script);
  if (s.length === 25 && s[0] === 0x76 && s[1] === 0xa9 && s[2] === 0x14 && s[23] === 0x88 && s[24] === 0xac) {
    return base58check.encode(Buffer.concat([Buffer.from([P2PKH]), s.subarray(3, 23)]));
  }
  if (s.length === 23 && s[0] === 0xa9 && s[1] === 0x14 && s[22] === 0x87) {
    return base58check.encode(Buffer.concat([Buffer.from([P2SH]), s.subarray(2, 22)]));
  }
  const program = witnessProgram(s);
  if (!program) return null;
  const codec = program.version === 0 ? bech32 : bech32m;
  return codec.encode(HRP, [program.version, ...codec.toWords(program.program)], 90);
}

export function witnessProgram(script) {
  const s = Buffer.from(script);
  if (s.length < 4 || s.length > 42) return null;
  const op = s[0];
  if (op !== 0 && (op < 0x51 || op > 0x60)) return null;
  if (s[1] !== s.length - 2) return null;
  return { version: op === 0 ? 0 : op - 0x50, program: s.subarray(2) };
}

// Esplora's names for output types.
export function scriptType(script) {
  const s = Buffer.from(script);
  if (s.length === 25 && s[0] === 0x76 && s[1] === 0xa9) return 'p2pkh';
  if (s.length === 23 && s[0] === 0xa9) return 'p2sh';
  if (s.length > 0 && s[0] === 0x6a) return 'op_return';
  if ((s.length === 35 || s.length === 67) && s[s.length - 1] === 0xac) return 'p2pk';
  if (s.length === 0) return 'empty';
  const program = witnessProgram(s);
  if (program) {
    if (program.version === 0 && program.program.length === 20) return 'v0_p2wpkh';
    if (program.version === 0 && program.program.length === 32) return 'v0_p2wsh';
    if (program.version === 1 && program.program.length === 32) return 'v1_p2tr';
    if (program.version === 1 && program.program.equals(Buffer.from('4e73', 'hex'))) return 'anchor';
  }
  return 'unknown';
}

// The Electrum protocol's key for a script: SHA-256 of the script, byte-reversed, in hex.
export function scriptHash(script) {
  return Buffer.from(createHash('sha256').update(script).digest()).reverse().toString('hex');
}
