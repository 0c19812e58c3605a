// Runs every input of the given transactions through bcoin's script interpreter with the
// standard verification flags (which include CHECKSEQUENCEVERIFY and CHECKLOCKTIMEVERIFY).
// Input: a JSON file [{ "tx": hex, "prevouts": [{ "script": hex, "value": sats }] }].
// Output: one JSON line per case: { "ok": bool, "error": text|null }.
import { readFileSync } from 'node:fs';
import bcoin from 'bcoin';

const { TX, Script, Coin } = bcoin;
const flags = Script.flags.STANDARD_VERIFY_FLAGS;
const cases = JSON.parse(readFileSync(process.argv[2], 'utf8'));
for (const c of cases) {
  let error = null;
  try {
    const tx = TX.fromRaw(Buffer.from(c.tx, 'hex'));
    if (tx.inputs.length !== c.prevouts.length) throw new Error('prevout count');
    tx.inputs.forEach((input, i) => {
      const p = c.prevouts[i];
      const coin = new Coin({ script: Script.fromRaw(Buffer.from(p.script, 'hex')), value: p.value });
      tx.checkInput(i, coin, flags);
    });
  } catch (e) {
    error = String(e.code ?? e.message ?? e);
  }
  process.stdout.write(JSON.stringify({ ok: error === null, error }) + '\n');
}
