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
