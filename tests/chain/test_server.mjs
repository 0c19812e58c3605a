// The chain server as a node test starts it, inside the test's own process: startChainServer's
// server with its addresses and its control API at hand, ended with the test when given the
// test's context.
import { startChainServer } from './index.mjs';

const HOST = '127.0.0.1';

// options: startChainServer's. t: node's test context, whose end closes the server (without it,
// the caller closes it). Adds esploraUrl, electrumUrl and control(path, body, method).
export async function startTestServer(options = {}, t = null) {
  const server = await startChainServer(options);
  if (t) t.after(() => server.close());
  return Object.assign(server, {
    esploraUrl: `http://${HOST}:${server.ports.esplora}`,
    electrumUrl: `tcp://${HOST}:${server.ports.electrum}`,
    control: (path, body, method) => control(server, path, body, method),
  });
}

// A call to a server's control API: GET without a body, POST with one, unless `method` says
// otherwise. Resolves with the answer's JSON; a refused call throws with the server's text.
export async function control(server, path, body, method = body === undefined ? 'GET' : 'POST') {
  const r = await fetch(`http://${HOST}:${server.ports.control}${path}`, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const value = await r.json();
  if (!r.ok) throw new Error(`control ${method} ${path}: ${r.status} ${value.error ?? JSON.stringify(value)}`);
  return value;
}
