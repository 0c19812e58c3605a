// The Esplora requests the server has been sent, so a test can tell whether a client asked at all
// (a cache that answered, a route that stayed silent).
const KEPT = 10000;

export class RequestLog {
  constructor() {
    this.list = [];
  }

  // "METHOD /path?query", the path without an /api prefix; only the latest KEPT are kept.
  record(line) {
    this.list.push(line);
    if (this.list.length > KEPT) this.list.splice(0, this.list.length - KEPT);
  }

  clear() {
    this.list = [];
  }
}

// The Electrum requests the server has been sent, as public servers account them: by connection,
// by line (a single request or a batch) and by method, so a test can count what a client asked
// again and how large its batches were.
export class ElectrumLog {
  constructor() {
    this.list = [];
    this.connections = 0;
  }

  // { connection, line, batch (the size of the batch it came in, 0 for a single request),
  // method, params }; only the latest KEPT are kept.
  record(entry) {
    this.list.push(entry);
    if (this.list.length > KEPT * 10) this.list.splice(0, this.list.length - KEPT * 10);
  }

  clear() {
    this.list = [];
  }
}
