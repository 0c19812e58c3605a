// The real tarnovell started on its own desktop without WebDriver: what a start must refuse or
// report before any page is driven.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { connect } from 'node:net';
import { bareDesktop, freePort } from './harness.mjs';

// Whether something accepts connections on the loopback port.
function listening(port) {
  return new Promise((resolve) => {
    const s = connect({ host: '127.0.0.1', port });
    s.once('connect', () => {
      s.destroy();
      resolve(true);
    });
    s.once('error', () => resolve(false));
  });
}

test('the inspector variables open no port without --automation', async () => {
  const desk = await bareDesktop();
  const http = await freePort();
  const remote = await freePort();
  const app = desk.start([], {
    WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${http}`,
    WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${remote}`,
  });
  try {
    await desk.waitViewable('Tarnovell');
    // The web context and the page's process are up once the window shows; give a server that
    // would start with them time to listen.
    const end = Date.now() + 3000;
    while (Date.now() < end) {
      assert.deepEqual([await listening(http), await listening(remote)], [false, false]);
      await new Promise((r) => setTimeout(r, 200));
    }
  } finally {
    app.child.kill();
    await app.exited;
    desk.close();
  }
});
