// The real tarnovell started on its own desktop without WebDriver: what a start must refuse or
// report before any page is driven.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, readlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { bareDesktop, freePort } from './harness.mjs';

// The process and its descendants (the page's and the network's WebKit processes).
function processTree(pid) {
  const pids = [pid];
  for (let i = 0; i < pids.length; ++i) {
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${pids[i]}/task`);
    } catch {
      continue;
    }
    for (const task of tasks) {
      try {
        const children = readFileSync(`/proc/${pids[i]}/task/${task}/children`, 'utf8');
        pids.push(...children.split(' ').filter(Boolean).map(Number));
      } catch {}
    }
  }
  return pids;
}

// Whether one of the processes listens on the TCP port. Tests run side by side, so a port found
// free may since serve another test: only the application's own sockets count.
function listensIn(pids, port) {
  const inodes = new Set();
  for (const table of ['/proc/net/tcp', '/proc/net/tcp6']) {
    for (const line of readFileSync(table, 'utf8').split('\n').slice(1)) {
      const cols = line.trim().split(/\s+/);
      if (cols.length < 10 || cols[3] !== '0A') continue; // 0A: listening
      if (parseInt(cols[1].split(':').pop(), 16) === port) inodes.add(cols[9]);
    }
  }
  if (inodes.size === 0) return false;
  for (const pid of pids) {
    let fds = [];
    try {
      fds = readdirSync(`/proc/${pid}/fd`);
    } catch {
      continue;
    }
    for (const fd of fds) {
      try {
        const m = /^socket:\[(\d+)\]$/.exec(readlinkSync(`/proc/${pid}/fd/${fd}`));
        if (m && inodes.has(m[1])) return true;
      } catch {}
    }
  }
  return false;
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
      const pids = processTree(app.child.pid);
      assert.deepEqual([listensIn(pids, http), listensIn(pids, remote)], [false, false]);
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
