// A simulator reachable as a HID interface would be: a unix socket that carries whole 64-byte
// reports both ways, framed as Ledger frames APDUs over HID (channel, tag 0x05, sequence number,
// the APDU's length in the first report). The wallet's test bus opens such sockets in place of
// hidraw nodes.
import net from 'node:net';
import fs from 'node:fs';

const REPORT = 64;
const TAG = 0x05;

export function frame(channel, apdu) {
  const reports = [];
  let pos = 0;
  let seq = 0;
  do {
    const r = Buffer.alloc(REPORT);
    r.writeUInt16BE(channel, 0);
    r[2] = TAG;
    r.writeUInt16BE(seq, 3);
    let at = 5;
    if (seq === 0) {
      r.writeUInt16BE(apdu.length, 5);
      at = 7;
    }
    const n = Math.min(apdu.length - pos, REPORT - at);
    apdu.copy(r, at, pos, pos + n);
    pos += n;
    seq++;
    reports.push(r);
  } while (pos < apdu.length);
  return reports;
}

// Serves the simulator at the socket path; resolves once it listens.
export function serveDevice(simulator, path) {
  fs.rmSync(path, { force: true });
  const sockets = new Set();
  const server = net.createServer((socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
    let pending = Buffer.alloc(0);
    let channel = null;
    let expected = 0;
    let seq = 0;
    let apdu = [];
    let got = 0;
    let queue = Promise.resolve();
    socket.on('error', () => {});
    socket.on('data', (chunk) => {
      pending = Buffer.concat([pending, chunk]);
      while (pending.length >= REPORT) {
        const r = pending.subarray(0, REPORT);
        pending = pending.subarray(REPORT);
        if (r[2] !== TAG || r.readUInt16BE(3) !== seq) {
          socket.destroy();
          return;
        }
        let at = 5;
        if (seq === 0) {
          channel = r.readUInt16BE(0);
          expected = r.readUInt16BE(5);
          apdu = [];
          got = 0;
          at = 7;
        }
        const part = r.subarray(at, at + Math.min(expected - got, REPORT - at));
        apdu.push(Buffer.from(part));
        got += part.length;
        seq++;
        if (got === expected) {
          const command = Buffer.concat(apdu);
          const ch = channel;
          seq = 0;
          queue = queue.then(async () => {
            const answer = await simulator.exchange(command);
            if (answer === null || socket.destroyed) return;
            for (const out of frame(ch, answer)) socket.write(out);
          });
        }
      }
    });
  });
  // The cable pulled: the device leaves the bus and every open connection ends.
  server.unplug = () => {
    server.close();
    fs.rmSync(path, { force: true });
    for (const s of sockets) s.destroy();
  };
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(path, () => resolve(server));
  });
}
