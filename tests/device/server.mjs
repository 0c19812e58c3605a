// Simulated Ledger devices for tests outside node (the C++ tests, the driver by hand):
//   node tests/device/server.mjs DIR NAME[:main|test][:locked|appClosed|refuse|silent|away]...
// serves each device at DIR/NAME.sock (the test bus enumerates them sorted by name),
// prints "READY" and then takes lines "NAME STATE on|off" on standard input, answering "OK", and
// "verify BASE64" (a PSBT), answering "OK" and the number of partial signatures, each checked by
// bitcoinjs-lib, or "ERR" when one fails, and "screen NAME", answering how many confirmations the
// device's screen has shown. Ends when standard input closes.
import path from 'node:path';
import readline from 'node:readline';
import { LedgerSimulator } from './simulator.mjs';
import { serveDevice } from './hid_socket.mjs';
import { createRequire } from 'node:module';

const oracle = createRequire(new URL('../oracle/package.json', import.meta.url));
const bitcoin = await import(oracle.resolve('bitcoinjs-lib'));
const { secp256k1 } = await import(oracle.resolve('@noble/curves/secp256k1.js'));

// Every partial signature of the PSBT checked by an implementation that is not the wallet's.
function verifyPsbt(base64) {
  try {
    const psbt = bitcoin.Psbt.fromBase64(base64);
    const check = (pubkey, hash, signature) =>
      secp256k1.verify(signature, hash, pubkey, { prehash: false, format: 'compact' });
    let count = 0;
    for (let i = 0; i < psbt.inputCount; i++) {
      const sigs = psbt.data.inputs[i].partialSig ?? [];
      if (sigs.length === 0) continue;
      if (!psbt.validateSignaturesOfInput(i, check)) return 'ERR';
      count += sigs.length;
    }
    return `OK ${count}`;
  } catch {
    return 'ERR';
  }
}

const [dir, ...entries] = process.argv.slice(2);
if (!dir || entries.length === 0) {
  console.error('usage: server.mjs DIR NAME[:main|test][:STATE]...');
  process.exit(2);
}

const devices = new Map();
const servers = [];
for (const entry of entries) {
  const [name, ...opts] = entry.split(':');
  const network = opts.includes('main') ? 'main' : 'test';
  const sim = new LedgerSimulator({ network });
  for (const o of opts) if (o in sim.state) sim.state[o] = true;
  devices.set(name, sim);
  servers.push(await serveDevice(sim, path.join(dir, `${name}.sock`)));
}
console.log('READY');

const rl = readline.createInterface({ input: process.stdin });
rl.on('line', (line) => {
  const [name, key, value] = line.trim().split(/\s+/);
  if (name === 'verify') return console.log(verifyPsbt(key));
  if (name === 'screen') return console.log(devices.has(key) ? String(devices.get(key).screen.length) : 'ERR');
  const sim = devices.get(name);
  if (sim && key in sim.state) {
    sim.state[key] = value === 'on';
    console.log('OK');
  } else {
    console.log('ERR');
  }
});
rl.on('close', () => {
  for (const s of servers) s.close();
  process.exit(0);
});
