// The Electrum protocol (1.4) over TCP and TLS: newline-framed JSON-RPC, batches, pipelined
// requests answered in order (or reversed under the "reorder" fault), and notifications for
// new tips and changed script hashes.
import net from 'node:net';
import tls from 'node:tls';
import { createHash } from 'node:crypto';
import { RejectError } from './accept.mjs';
import { merkleBranch, merkleRoot } from './hashes.mjs';
import { scriptHash } from './address.mjs';
import { merkleProof } from './esplora.mjs';

const SERVER_VERSION = 'tarnovell-regtest 0.1';
const PROTOCOL = '1.4';
const MAX_LINE = 8 * 1024 * 1024;
const MAX_HEADERS = 2016;
const BAD_REQUEST = 1;
const DAEMON_ERROR = 2;
const HEX64 = /^[0-9a-fA-F]{64}$/;

class RpcError extends Error {
  constructor(code, message) {
    super(message);
    this.code = code;
  }
}

export function createElectrumServers(ctx, { key, cert }) {
  const connections = new Set();
  const onSocket = (socket) => {
    const conn = new Connection(ctx, socket);
    connections.add(conn);
    socket.on('close', () => connections.delete(conn));
  };
  const tcp = net.createServer(onSocket);
  const tlsServer = tls.createServer({ key, cert }, onSocket);
  const notify = () => {
    for (const conn of connections) conn.notifyChanges();
  };
  ctx.chain.on('changed', notify);
  return {
    tcp,
    tls: tlsServer,
    setCertificate: (pair) => tlsServer.setSecureContext(pair),
    closeAll: () => {
      ctx.chain.off('changed', notify);
      for (const conn of connections) conn.socket.destroy();
    },
  };
}

class Connection {
  constructor(ctx, socket) {
    this.ctx = ctx;
    this.socket = socket;
    this.buffer = '';
    this.queue = Promise.resolve();
    this.headersTip = null; // hash last told to a headers subscriber, null when not subscribed
    this.scripthashes = new Map(); // subscribed script hash -> last status told
    socket.setEncoding('utf8');
    socket.on('data', (data) => this.onData(data));
    socket.on('error', () => socket.destroy());
  }

  onData(data) {
    this.buffer += data;
    if (this.buffer.length > MAX_LINE && !this.buffer.includes('\n')) {
      this.socket.destroy();
      return;
    }
    const lines = this.buffer.split('\n');
    this.buffer = lines.pop();
    const batch = lines.map((l) => l.trim()).filter((l) => l.length > 0);
    if (batch.length === 0) return;
    this.queue = this.queue.then(() => this.answerLines(batch)).catch(() => this.socket.destroy());
  }

  async answerLines(lines) {
    const replies = [];
    for (const line of lines) {
      const reply = await this.answerLine(line);
      if (reply === 'closed') return;
      if (reply !== null) replies.push(reply);
    }
    if (this.ctx.faults.reordering('electrum')) replies.reverse();
    for (const reply of replies) await reply.write(this.socket);
  }

  async answerLine(line) {
    let request;
    try {
      request = JSON.parse(line);
    } catch {
      return plain(errorReply(null, -32700, 'parse error'));
    }
    if (Array.isArray(request)) {
      if (request.length === 0) return plain(errorReply(null, -32600, 'invalid request'));
      const answers = [];
      for (const item of request) {
        const answer = await this.answerRequest(item);
        if (answer === 'closed') return 'closed';
        if (answer !== null) answers.push(answer.value);
      }
      if (this.ctx.faults.reordering('electrum')) answers.reverse();
      return plain(answers);
    }
    const answer = await this.answerRequest(request);
    if (answer === 'closed' || answer === null) return answer;
    return answer.fault ? faulty(answer.value, answer.fault) : plain(answer.value);
  }

  // Answers { value, fault } for one request, null for none (a hang), or 'closed'.
  async answerRequest(request) {
    if (!request || typeof request !== 'object' || Array.isArray(request) || typeof request.method !== 'string') {
      return { value: errorReply(request?.id ?? null, -32600, 'invalid request') };
    }
    const id = request.id ?? null;
    const params = request.params ?? [];
    const fault = this.ctx.faults.take('electrum', request.method);
    if (fault?.kind === 'hang') return null;
    if (fault?.kind === 'delay') await new Promise((r) => setTimeout(r, fault.ms ?? 1000));
    if (fault?.kind === 'error') return { value: errorReply(id, fault.code ?? BAD_REQUEST, fault.message ?? 'error') };
    if (fault?.kind === 'reject' && request.method === 'blockchain.transaction.broadcast') {
      return { value: errorReply(id, BAD_REQUEST, rejectedText(fault.text ?? 'rejected', params[0])) };
    }
    let value;
    if (!Array.isArray(params)) value = errorReply(id, -32602, 'params must be an array');
    else {
      const method = METHODS[request.method];
      if (!method) value = errorReply(id, -32601, `unknown method "${request.method}"`);
      else {
        try {
          value = { jsonrpc: '2.0', id, result: await method(this, params) };
        } catch (err) {
          if (err instanceof RpcError) value = errorReply(id, err.code, err.message);
          else if (err instanceof RejectError) value = errorReply(id, BAD_REQUEST, rejectedText(err.message, params[0]));
          else value = errorReply(id, -32603, String(err?.message ?? err));
        }
      }
    }
    if (fault?.kind === 'close') {
      const line = `${JSON.stringify(value)}\n`;
      this.socket.write(line.slice(0, Math.floor(line.length / 2)), () => this.socket.destroy());
      return 'closed';
    }
    if (fault?.kind === 'body') return { value, fault };
    if (fault?.kind === 'oversize' || fault?.kind === 'chunked') return { value, fault };
    return { value };
  }

  send(message) {
    if (!this.socket.destroyed) this.socket.write(`${JSON.stringify(message)}\n`);
  }

  notifyChanges() {
    const chain = this.ctx.chain;
    if (this.headersTip !== null && this.headersTip !== chain.tip.hash) {
      this.headersTip = chain.tip.hash;
      this.send({ jsonrpc: '2.0', method: 'blockchain.headers.subscribe', params: [tipJson(chain)] });
    }
    for (const [hash, last] of this.scripthashes) {
      const status = scriptStatus(chain, hash);
      if (status !== last) {
        this.scripthashes.set(hash, status);
        this.send({ jsonrpc: '2.0', method: 'blockchain.scripthash.subscribe', params: [hash, status] });
      }
    }
  }
}

const plain = (value) => ({ write: (socket) => writeLine(socket, `${JSON.stringify(value)}\n`) });

function faulty(value, fault) {
  let line = `${JSON.stringify(value)}\n`;
  if (fault.kind === 'body') line = `${fault.body ?? ''}\n`;
  if (fault.kind === 'oversize') line = `${' '.repeat(Math.max(0, (fault.size ?? MAX_LINE) - line.length))}${line}`;
  if (fault.kind !== 'chunked') return { write: (socket) => writeLine(socket, line) };
  const chunk = fault.chunk ?? 7;
  return {
    write: async (socket) => {
      for (let i = 0; i < line.length; i += chunk) {
        await writeLine(socket, line.slice(i, i + chunk));
        await new Promise((r) => setTimeout(r, 1));
      }
    },
  };
}

function writeLine(socket, data) {
  return new Promise((resolve) => {
    if (socket.destroyed) return resolve();
    socket.write(data, () => resolve());
  });
}

function errorReply(id, code, message) {
  return { jsonrpc: '2.0', id, error: { code, message } };
}

function rejectedText(reason, hex) {
  return `the transaction was rejected by network rules.\n\n${reason}\n[${typeof hex === 'string' ? hex : ''}]`;
}

function tipJson(chain) {
  return { height: chain.height, hex: chain.tip.header.toString('hex') };
}

function needHeight(value, chain) {
  if (!Number.isInteger(value) || value < 0) throw new RpcError(BAD_REQUEST, `invalid height ${JSON.stringify(value)}`);
  if (value > chain.height) throw new RpcError(BAD_REQUEST, `height ${value} out of range`);
  return value;
}

function needHash(value, what) {
  if (typeof value !== 'string' || !HEX64.test(value)) throw new RpcError(BAD_REQUEST, `${value} is not a valid ${what}`);
  return value.toLowerCase();
}

// Electrum's history of a script hash: confirmed by height and position, then the mempool
// with height 0 (all inputs confirmed) or -1 (spends unconfirmed outputs).
function scriptHistoryItems(chain, hash) {
  const { confirmed, mempool } = chain.scriptHistory(hash);
  return [
    ...confirmed.map((r) => ({ height: r.height, tx_hash: r.txid })),
    ...mempool.map((e) => ({
      height: e.prevouts.some((c) => c.height < 0) ? -1 : 0,
      tx_hash: e.txid,
      fee: e.fee,
    })),
  ];
}

function scriptStatus(chain, hash) {
  const items = scriptHistoryItems(chain, hash);
  if (items.length === 0) return null;
  const text = items.map((i) => `${i.tx_hash}:${i.height}:`).join('');
  return createHash('sha256').update(text).digest('hex');
}

// The merkle branch and root over block hashes 0..cp for the header at height.
function checkpointProof(chain, height, cp) {
  if (!Number.isInteger(cp) || cp < height || cp > chain.height) {
    throw new RpcError(BAD_REQUEST, `header height ${height} must be <= cp_height ${cp} <= chain height ${chain.height}`);
  }
  const leaves = chain.blocks.slice(0, cp + 1).map((b) => b.block.hash());
  const branch = merkleBranch(leaves, height).map((h) => Buffer.from(h).reverse().toString('hex'));
  return { branch, root: Buffer.from(merkleRoot(leaves)).reverse().toString('hex') };
}

const METHODS = {
  'server.version': async () => [SERVER_VERSION, PROTOCOL],
  'server.banner': async () => 'Tarnovell regtest chain server',
  'server.donation_address': async () => '',
  'server.ping': async () => null,
  'server.peers.subscribe': async () => [],
  'server.features': async (conn) => ({
    genesis_hash: conn.ctx.chain.blocks[0].hash,
    hosts: {},
    protocol_max: PROTOCOL,
    protocol_min: PROTOCOL,
    pruning: null,
    server_version: SERVER_VERSION,
    hash_function: 'sha256',
  }),
  'blockchain.headers.subscribe': async (conn) => {
    conn.headersTip = conn.ctx.chain.tip.hash;
    return tipJson(conn.ctx.chain);
  },
  'blockchain.block.header': async (conn, [height, cp = 0]) => {
    const chain = conn.ctx.chain;
    const block = chain.blocks[needHeight(height, chain)];
    const header = block.header.toString('hex');
    if (!cp) return header;
    return { header, ...checkpointProof(chain, height, cp) };
  },
  'blockchain.block.headers': async (conn, [start, count, cp = 0]) => {
    const chain = conn.ctx.chain;
    if (!Number.isInteger(start) || start < 0) throw new RpcError(BAD_REQUEST, `invalid start height ${JSON.stringify(start)}`);
    if (!Number.isInteger(count) || count < 0) throw new RpcError(BAD_REQUEST, `invalid count ${JSON.stringify(count)}`);
    const n = Math.max(0, Math.min(count, MAX_HEADERS, chain.height - start + 1));
    const hex = chain.blocks
      .slice(start, start + n)
      .map((b) => b.header.toString('hex'))
      .join('');
    const answer = { count: n, hex, max: MAX_HEADERS };
    if (cp && n > 0) Object.assign(answer, checkpointProof(chain, start + n - 1, cp));
    return answer;
  },
  'blockchain.estimatefee': async (conn, [target]) => {
    if (!Number.isInteger(target) || target < 0) throw new RpcError(BAD_REQUEST, `invalid target ${JSON.stringify(target)}`);
    return conn.ctx.market.electrumEstimate(target);
  },
  'blockchain.relayfee': async (conn) => conn.ctx.chain.minRelayFee / 1e8,
  'blockchain.scripthash.get_history': async (conn, [hash]) =>
    scriptHistoryItems(conn.ctx.chain, needHash(hash, 'script hash')),
  'blockchain.scripthash.get_mempool': async (conn, [hash]) =>
    scriptHistoryItems(conn.ctx.chain, needHash(hash, 'script hash')).filter((i) => i.height <= 0),
  'blockchain.scripthash.get_balance': async (conn, [hash]) => {
    const chain = conn.ctx.chain;
    const h = needHash(hash, 'script hash');
    let confirmed = 0;
    let unconfirmed = 0;
    for (const coin of chain.utxos.values()) {
      if (scriptHash(coin.script) === h) confirmed += coin.value;
    }
    for (const entry of chain.mempool.values()) {
      entry.tx.outputs.forEach((o) => {
        if (scriptHash(o.script.toRaw()) === h) unconfirmed += o.value;
      });
      for (const c of entry.prevouts) if (scriptHash(c.script) === h) unconfirmed -= c.value;
    }
    return { confirmed, unconfirmed };
  },
  'blockchain.scripthash.listunspent': async (conn, [hash]) =>
    conn.ctx.chain
      .scriptUnspent(needHash(hash, 'script hash'))
      .map((c) => ({ height: Math.max(c.height, 0), tx_pos: c.vout, tx_hash: c.txid, value: c.value })),
  'blockchain.scripthash.subscribe': async (conn, [hash]) => {
    const h = needHash(hash, 'script hash');
    const status = scriptStatus(conn.ctx.chain, h);
    conn.scripthashes.set(h, status);
    return status;
  },
  'blockchain.scripthash.unsubscribe': async (conn, [hash]) => conn.scripthashes.delete(needHash(hash, 'script hash')),
  'blockchain.transaction.get': async (conn, [txid, verbose = false]) => {
    const chain = conn.ctx.chain;
    const record = chain.findTx(needHash(txid, 'transaction hash'));
    if (!record) throw new RpcError(DAEMON_ERROR, 'No such mempool or blockchain transaction. Use gettransaction for wallet transactions.');
    const hex = record.tx.toRaw().toString('hex');
    if (!verbose) return hex;
    const answer = { txid: record.txid, hash: record.tx.wtxid(), hex, size: record.tx.getSize(), vsize: record.tx.getVirtualSize(), version: record.tx.version, locktime: record.tx.locktime };
    if (record.height >= 0) {
      Object.assign(answer, {
        blockhash: record.blockHash,
        confirmations: chain.height - record.height + 1,
        time: chain.blocks[record.height].time,
        blocktime: chain.blocks[record.height].time,
      });
    }
    return answer;
  },
  'blockchain.transaction.get_merkle': async (conn, [txid, height]) => {
    const chain = conn.ctx.chain;
    const id = needHash(txid, 'transaction hash');
    const record = chain.txs.get(id);
    if (!Number.isInteger(height) || !record || record.height !== height) {
      throw new RpcError(BAD_REQUEST, `tx ${id} not in block at height ${height}`);
    }
    return merkleProof(chain, record);
  },
  'blockchain.transaction.id_from_pos': async (conn, [height, pos, merkle = false]) => {
    const chain = conn.ctx.chain;
    const block = chain.blocks[needHeight(height, chain)];
    const txid = Number.isInteger(pos) ? block.txids[pos] : undefined;
    if (!txid) throw new RpcError(BAD_REQUEST, `no tx at position ${pos} in block at height ${height}`);
    if (!merkle) return txid;
    return { tx_hash: txid, merkle: merkleProof(chain, chain.txs.get(txid)).merkle };
  },
  'blockchain.transaction.broadcast': async (conn, [hex]) => {
    if (typeof hex !== 'string' || !/^([0-9a-fA-F]{2})+$/.test(hex)) throw new RejectError(-22, 'TX decode failed');
    return conn.ctx.chain.submit(Buffer.from(hex, 'hex'));
  },
};
