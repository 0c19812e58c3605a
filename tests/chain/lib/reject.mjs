// A transaction the node refuses: its RPC error code and reject text.
export class RejectError extends Error {
  constructor(code, message) {
    super(message);
    this.code = code;
  }
}
