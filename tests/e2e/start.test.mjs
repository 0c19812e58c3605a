// The real tarnovell started on its own desktop without WebDriver: what a start must refuse or
// report before any page is driven.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { connect } from 'node:net';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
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
    await desk.waitViewable('Tarnovell', app);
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

test('an unusable data directory is shown and ends the start with status 1', async () => {
  const desk = await bareDesktop();
  const home = join(desk.dir, 'data-home-is-a-file');
  writeFileSync(home, 'x');
  const app = desk.start([], { XDG_DATA_HOME: home });
  try {
    // The message window, titled like the application; its button closes it.
    await desk.waitViewable('Tarnovell', app);
    const done = { code: undefined };
    app.exited.then((r) => (done.code = r.code));
    const end = Date.now() + 10000;
    while (done.code === undefined && Date.now() < end) {
      await desk.xdotool('search', '--onlyvisible', '--name', '^Tarnovell$', 'windowfocus');
      await desk.xdotool('key', 'Return');
      // Until it ends; a key that came before the window had the focus is pressed again.
      await Promise.race([app.exited, new Promise((r) => setTimeout(r, 300))]);
    }
    if (done.code === undefined) app.child.kill();
    const { code, stderr } = await app.exited;
    assert.equal(code, 1);
    assert.match(stderr, new RegExp(`Der Datenordner „${home}/io.tarnovell.wallet“ kann nicht benutzt werden: Dateifehler`));
  } finally {
    app.child.kill();
    await app.exited;
    desk.close();
  }
});
