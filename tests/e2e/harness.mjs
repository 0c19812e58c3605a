// Starts the real tarnovell for a test: its own X display (Xvfb), its own session and system
// D-Bus daemons, its own data home, and WebKitWebDriver to drive the window.
import { execFileSync, spawn } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, openSync, readdirSync, readFileSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createServer } from 'node:net';
import { Builder } from 'selenium-webdriver';
import { until } from '../support/wait.mjs';

const binary = process.env.TARNOVELL_BIN;
const helpers = process.env.TARNOVELL_E2E_HELPERS;
if (!binary || !helpers) throw new Error('TARNOVELL_BIN and TARNOVELL_E2E_HELPERS name the programs');

// The wallet password the window tests give and type.
export const PASSWORD = 'quiet harbour lantern 47 violet';

function firstLine(child, what) {
  return new Promise((resolve, reject) => {
    let text = '';
    const onData = (d) => {
      text += d.toString();
      const nl = text.indexOf('\n');
      if (nl >= 0) {
        child.stdout.off('data', onData);
        resolve(text.slice(0, nl).trim());
      }
    };
    child.stdout.on('data', onData);
    child.once('exit', (code) => reject(new Error(`${what} ended early (${code})`)));
    child.once('error', (e) => reject(new Error(`${what} did not start: ${e.message}`)));
  });
}

function run(program, args, env) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { env, stdio: 'ignore' });
    child.once('exit', (code) => (code === 0 ? resolve() : reject(new Error(`${program}: ${code}`))));
    child.once('error', (e) => reject(new Error(`${program} did not start: ${e.message}`)));
  });
}

// Where an X window stands and its size, [x, y, width, height], as xwininfo reports them for
// `which` (its arguments naming the window).
function windowPlace(which, env) {
  const info = execFileSync('xwininfo', which, { env }).toString();
  const n = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return [n('Absolute upper-left X'), n('Absolute upper-left Y'), n('Width'), n('Height')];
}

export function freePort() {
  return new Promise((resolve) => {
    const s = createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

async function startBus(dir, name) {
  const config = join(dir, `${name}.conf`);
  writeFileSync(config, `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=${join(dir, name)}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`);
  const child = spawn('dbus-daemon', ['--config-file', config, '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const address = await firstLine(child, `dbus-daemon ${name}`);
  return { child, address };
}

async function startDisplay() {
  const child = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const n = await firstLine(child, 'Xvfb');
  return { child, display: `:${n}` };
}

// How long a session may take to start (the application under the sanitizers on a busy machine
// included), and how often one is tried.
const SESSION_START_MS = 40000;
const SESSION_STARTS = 3;

// The processes whose parent is `pid`.
function childrenOf(pid) {
  const out = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid) out.push(Number(name));
    } catch {}
  }
  return out;
}

function waitForServer(url, ms) {
  return until(() => fetch(`${url}/status`).then((r) => r.ok, () => false), 'WebKitWebDriver listening',
    { ms, every: 100 });
}

// A desktop of its own: a display, session and system buses and a data home in a fresh
// directory. The environment is what tarnovell runs with.
// extraEnv: variables for the application's desktop session (LANGUAGE, say).
async function startDesktop(extraEnv = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'tarnovell-e2e-'));
  // A stand-in web browser: every address the application opens is written to opened.txt.
  const opened = join(dir, 'opened.txt');
  mkdirSync(join(dir, 'data', 'applications'), { recursive: true });
  mkdirSync(join(dir, 'config'), { recursive: true });
  writeFileSync(join(dir, 'browser.sh'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  writeFileSync(join(dir, 'data', 'applications', 'test-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${join(dir, 'browser.sh')} %u\n` +
    'MimeType=x-scheme-handler/https;x-scheme-handler/mailto;\n');
  writeFileSync(join(dir, 'config', 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/https=test-browser.desktop\nx-scheme-handler/mailto=test-browser.desktop\n');
  const x = await startDisplay();
  const session = await startBus(dir, 'session-bus');
  const system = await startBus(dir, 'system-bus');
  const env = {
    ...process.env,
    DISPLAY: x.display,
    XDG_DATA_HOME: join(dir, 'data'),
    XDG_RUNTIME_DIR: dir,
    XDG_CONFIG_HOME: join(dir, 'config'),
    HOME: dir,
    DBUS_SESSION_BUS_ADDRESS: session.address,
    DBUS_SYSTEM_BUS_ADDRESS: system.address,
    // GTK and WebKit keep caches for the process's life; leak reports would only be theirs.
    ASAN_OPTIONS: 'detect_leaks=0',
    NO_AT_BRIDGE: '1',
    ...extraEnv,
  };
  return {
    dir, opened, x, session, system, env,
    stop() {
      for (const c of [session.child, system.child, x.child]) c.kill();
    },
  };
}

// Runs a program on the desktop and resolves with its exit code and what it wrote on stderr.
function runCollecting(program, args, env) {
  return new Promise((resolve) => {
    const child = spawn(program, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => (stderr += d));
    child.once('exit', (code, signal) => resolve({ code, signal, stderr }));
  });
}

// Whether an X window with this name is shown on the desktop (any of them, should the name be
// carried by more than one).
async function viewable(env, name) {
  const r = await runCollecting('xdotool', ['search', '--onlyvisible', '--name', `^${name}$`], env);
  return r.code === 0;
}

// tarnovell started on a desktop of its own without WebDriver, for what happens at start-up.
export async function bareDesktop() {
  const d = await startDesktop();
  return {
    dir: d.dir,
    env: d.env,
    // Starts tarnovell; `exited` resolves with {code, signal, stderr}.
    start(args = [], extraEnv = {}) {
      const child = spawn(binary, args, { env: { ...d.env, ...extraEnv }, stdio: ['ignore', 'ignore', 'pipe'] });
      let stderr = '';
      child.stderr.on('data', (t) => (stderr += t));
      const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal, stderr })));
      return { child, exited, stderr: () => stderr };
    },
    viewable: (name) => viewable(d.env, name),
    // app: what start() gave; a run that ends without the window says what the program wrote and
    // which windows the display holds.
    async waitViewable(name, app, ms = 60000) {
      const end = Date.now() + ms;
      let ended;
      app?.exited.then((r) => (ended = r));
      while (Date.now() < end && !ended) {
        if (await viewable(d.env, name)) return;
        await new Promise((r) => setTimeout(r, 100));
      }
      const tree = await runCollecting('sh', ['-c', 'xwininfo -root -tree >&2'], d.env);
      const how = ended ? `ended (${ended.code ?? ended.signal})` : 'still running';
      throw new Error(`no window "${name}"; tarnovell ${how}, stderr:\n${app?.stderr() ?? ''}\n` +
        `windows:\n${tree.stderr}`);
    },
    xdotool: (...args) => runCollecting('xdotool', args, d.env),
    close() {
      d.stop();
      rmSync(d.dir, { recursive: true, force: true });
    },
  };
}

// Whether a name is owned on the desktop's session bus.
function nameOwned(env, name) {
  return new Promise((resolve) => {
    const child = spawn('gdbus', ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path',
      '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.NameHasOwner', name],
    { env, stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    child.stdout.on('data', (d) => (out += d));
    child.once('exit', () => resolve(/true/.test(out)));
  });
}

// A fresh gnome-keyring (secrets only) on the desktop's session bus, unlocked.
async function startKeyring(env) {
  const child = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'],
    { env, stdio: ['pipe', 'ignore', 'ignore'] });
  child.stdin.end('test-keyring-password');
  await until(() => nameOwned(env, 'org.freedesktop.secrets'), 'gnome-keyring on the session bus', { every: 100 });
  return child;
}

// settings: written as the application's settings.json before it starts; data: a data directory
// (a wallet made elsewhere) copied in as the application's before it starts. keyring: a Secret
// Service on the desktop. fingerprint: a stand-in fprintd with one enrolled finger on the system
// bus (app.fingerprint() says how it answers). args: the program's further arguments (files or
// links to open), at every start.
export async function launch(extraEnv = {}, { settings, data, keyring = false, fingerprint = false, args = [] } = {}) {
  const { dir, opened, x, session, system, env, stop } = await startDesktop(extraEnv);
  const dataDir = join(dir, 'data', 'io.tarnovell.wallet');
  if (data) cpSync(data, dataDir, { recursive: true });
  if (settings) {
    mkdirSync(dataDir, { recursive: true, mode: 0o700 });
    writeFileSync(join(dataDir, 'settings.json'), JSON.stringify(settings), { mode: 0o600 });
  }
  const notifier = spawn(join(helpers, 'e2e_notification_server'), [], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  await firstLine(notifier, 'notification server');
  let notifications = '';
  const logind = spawn(join(helpers, 'e2e_fake_logind'), [], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  await firstLine(logind, 'fake logind');
  let logindLines = '';
  logind.stdout.on('data', (d) => (logindLines += d));
  notifier.stdout.on('data', (d) => (notifications += d));
  const secrets = keyring ? await startKeyring(env) : null;
  let reader = null;
  let readerLines = '';
  if (fingerprint) {
    reader = spawn(join(helpers, 'e2e_fake_fprintd'), [], { env, stdio: ['pipe', 'pipe', 'ignore'] });
    await firstLine(reader, 'fake fprintd');
    reader.stdout.on('data', (d) => (readerLines += d));
  }
  // The driver's output holds the application's; kept beside the test data for a failing run.
  const log = openSync(process.env.TARNOVELL_E2E_LOG || join(dir, 'app.log'), 'w');
  let wd = null;
  let url = '';
  const startWebDriver = async () => {
    const port = await freePort();
    wd = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', log, log] });
    url = `http://127.0.0.1:${port}`;
    await waitForServer(url, 10000);
  };
  await startWebDriver();
  // Each session starts tarnovell anew; ending it ends the application. WebKitWebDriver picks the
  // port of the application's inspector itself, and with tests side by side another process can
  // take it before the application binds it: that session never starts. Such a start is given
  // up, with the driver and the application it started, and made again through a new driver.
  const newSession = async () => {
    for (let attempt = 1; ; attempt++) {
      const session = new Builder()
        .usingServer(url)
        .withCapabilities({
          browserName: 'Tarnovell',
          'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] },
        })
        .build();
      let timer;
      const gaveUp = new Promise((resolve) => (timer = setTimeout(() => resolve(false), SESSION_START_MS)));
      // A start given up fails once its driver is gone: that failure is expected.
      session.then(() => {}, () => {});
      const started = session.getSession().then(() => true, (e) => (attempt < SESSION_STARTS ? false : Promise.reject(e)));
      const ok = await Promise.race([started, gaveUp]).finally(() => clearTimeout(timer));
      if (ok) return session;
      if (attempt >= SESSION_STARTS) throw new Error(`no session of tarnovell started in ${attempt} tries`);
      for (const pid of childrenOf(wd.pid)) {
        try {
          process.kill(pid, 'SIGKILL');
        } catch {}
      }
      wd.kill('SIGKILL');
      await until(async () => !(await nameOwned(env, 'io.tarnovell.wallet')), 'end of the stuck tarnovell',
        { ms: 20000, every: 100 });
      await startWebDriver();
    }
  };
  const driver = await newSession();
  // Whether the running application holds its name on the session bus.
  const running = () => nameOwned(env, 'io.tarnovell.wallet');

  const app = {
    dir,
    // The application's data directory.
    dataDir,
    env,
    driver,
    // Ends the application and starts it again on the same desktop and data; app.driver is the
    // new session's (take screens(app) anew), and ready() has run.
    async restart() {
      // Quit as a user does (closing the window only hides it), then end the session.
      await app.activate('std-quit');
      await app.driver.quit().catch(() => {});
      await until(async () => !(await running()), 'end of tarnovell', { ms: 20000, every: 100 });
      app.driver = await newSession();
      await app.ready();
    },
    // Runs tarnovell a second time in the same desktop session and waits for it to end.
    runAgain(args) {
      return new Promise((resolve) => {
        const child = spawn(binary, args, { env, stdio: 'ignore' });
        child.once('exit', (code) => resolve(code));
      });
    },
    // Emits a D-Bus signal on the private 'system' or 'session' bus.
    emit(bus, path, signal, ...values) {
      return new Promise((resolve, reject) => {
        const child = spawn('gdbus', ['emit', `--${bus}`, '--object-path', path, '--signal', signal, ...values],
          { env, stdio: 'ignore' });
        child.once('exit', (code) => (code === 0 ? resolve() : reject(new Error(`gdbus emit: ${code}`))));
      });
    },
    // Presses keys on the virtual display, one after the other at a typist's pace (the pause is
    // the input's rhythm, not a wait for anything).
    async keys(names) {
      for (const k of names) {
        await run('xdotool', ['key', k], env);
        await new Promise((r) => setTimeout(r, 80));
      }
    },
    // Drags the files from a helper window onto the middle of the Tarnovell window, the pointer
    // moved in steps as a hand does. The helper ends with the drag (once the target has taken
    // the files); a drag that never began is ended after a while.
    async dragFiles(paths) {
      const source = spawn(join(helpers, 'e2e_drag_source'), paths, { env, stdio: ['ignore', 'pipe', 'ignore'] });
      const ended = new Promise((r) => source.once('exit', r));
      try {
        await firstLine(source, 'drag source');
        const steps = [
          ['mousemove', '760', '160'], ['mousedown', '1'],
          ['mousemove', '750', '170'], ['mousemove', '700', '200'], ['mousemove', '500', '300'],
          ['mousemove', '300', '350'], ['mousemove', '200', '400'], ['mousemove', '201', '401'],
          ['mouseup', '1'],
        ];
        for (const step of steps) {
          await run('xdotool', step, env);
          await new Promise((r) => setTimeout(r, 80));
        }
      } finally {
        await Promise.race([ended, new Promise((r) => setTimeout(r, 5000))]);
        source.kill();
      }
    },
    // How the stand-in reader ends the next checks: 'verify-match', 'verify-no-match', ...
    fingerprint(result) {
      reader.stdin.write(`${result}\n`);
    },
    // What the stand-in reader was asked: "CLAIM", "VERIFY", "RELEASE".
    fingerprintLog() {
      return readerLines.split('\n').filter(Boolean);
    },
    // What the stand-in logind has seen: "INHIBIT sleep delay", "RELEASED".
    logind() {
      return logindLines.split('\n').filter(Boolean);
    },
    // The addresses the stand-in browser was asked to open.
    openedUrls() {
      return existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : [];
    },
    // The notifications shown so far, as "summary|body".
    notifications() {
      return [...notifications.matchAll(/^NOTIFY (.*)$/gm)].map((m) => m[1]);
    },
    // Watches the private session bus for messages matching `rule`; text() is what was seen.
    monitor(rule) {
      const child = spawn('dbus-monitor', ['--address', session.address, rule], { env, stdio: ['ignore', 'pipe', 'ignore'] });
      let out = '';
      child.stdout.on('data', (d) => (out += d));
      return {
        text: () => out,
        // dbus-monitor is told it lost its own name once the bus has made it a monitor.
        ready: () => until(() => out.includes('member=NameLost'), 'dbus-monitor watching the bus'),
        stop: () => child.kill(),
      };
    },
    // Calls a method of the running application on the private session bus; resolves with
    // gdbus's printed reply.
    call(path, method, ...args) {
      return new Promise((resolve, reject) => {
        const child = spawn('gdbus', ['call', '--session', '--dest', 'io.tarnovell.wallet', '--object-path', path,
          '--method', method, ...(args[0] === '--' ? args : ['--', ...args])], { env, stdio: ['ignore', 'pipe', 'ignore'] });
        let out = '';
        child.stdout.on('data', (d) => (out += d));
        child.once('exit', (code) => (code === 0 ? resolve(out) : reject(new Error(`gdbus call ${method}: ${code}`))));
      });
    },
    // The labels of the menu bar as the application exports it, in order. Asks for the groups
    // the exporter names, as a desktop's menu client does: GLib's exporter aborts the program if a
    // client that asked for a group not yet made leaves after the group came to be.
    async menuLabels() {
      const labels = [];
      const asked = new Set();
      for (let groups = [0]; groups.length;) {
        groups.forEach((g) => asked.add(g));
        const out = await app.call('/io/tarnovell/wallet/menus/menubar', 'org.gtk.Menus.Start', `[${groups.join(',')}]`);
        labels.push(...[...out.matchAll(/'label': <'([^']*)'>/g)].map((m) => m[1]));
        const named = [...out.matchAll(/':(?:submenu|section)': <\((?:uint32 )?(\d+), (?:uint32 )?\d+\)>/g)].map((m) => Number(m[1]));
        groups = [...new Set(named)].filter((g) => !asked.has(g));
      }
      return labels;
    },
    // The tray menu as the indicator exports it: [{id, label, enabled, separator}].
    async trayMenu() {
      const out = await app.call('/org/ayatana/NotificationItem/tarnovell/Menu', 'com.canonical.dbusmenu.GetLayout',
        '--', '0', '-1', '@as []');
      return [...out.matchAll(/<\((\d+), \{([^}]*)\}/g)].map(([, id, props]) => ({
        id: Number(id),
        label: (props.match(/'label': <'([^']*)'>/) || [])[1],
        enabled: !/'enabled': <false>/.test(props),
        separator: /'type': <'separator'>/.test(props),
      }));
    },
    clickTray(id) {
      return app.call('/org/ayatana/NotificationItem/tarnovell/Menu', 'com.canonical.dbusmenu.Event',
        '--', String(id), 'clicked', '<0>', '0');
    },
    // Whether an exported menu action is enabled, and its check state if it has one.
    async action(name) {
      const out = await app.call('/io/tarnovell/wallet', 'org.gtk.Actions.Describe', name);
      const m = out.match(/^\(\((true|false), signature '', @?a?v? ?\[(.*)\]\),\)/);
      if (!m) throw new Error(`cannot read ${out}`);
      return { enabled: m[1] === 'true', state: m[2] === '' ? undefined : m[2].includes('true') };
    },
    activate(name) {
      return app.call('/io/tarnovell/wallet', 'org.gtk.Actions.Activate', name, '@av []', '@a{sv} {}');
    },
    // Whether a popup (an override-redirect window of the program: a context menu) is shown.
    async popupShown() {
      const found = await runCollecting('sh', ['-c',
        'for w in $(xdotool search --onlyvisible --class Tarnovell); do xwininfo -id "$w"; done >&2'], env);
      return /Override Redirect State: yes/.test(found.stderr);
    },
    // The SHA-256 of the pixels the display shows in the top `height` rows of the Tarnovell
    // window, read as another X client.
    async windowTop(height) {
      const [x, y, width] = windowPlace(['-name', 'Tarnovell'], env);
      return execFileSync(join(helpers, 'e2e_screen_region'), [x, y, width, height].map(String), { env })
        .toString().trim();
    },
    // Saves what the display shows of an X window (xwininfo's choice of it; the Tarnovell window
    // unless told) as a PNG, read as another X client: WebKit's own snapshot of a page drawn on
    // the CPU never ends while a blur filter shows.
    windowShot(png, which = ['-name', 'Tarnovell']) {
      execFileSync(join(helpers, 'e2e_screen_region'), [...windowPlace(which, env).map(String), png],
        { env, stdio: ['ignore', 'ignore', 'inherit'] });
    },
    // Whether the X window titled Tarnovell is shown.
    mapped() {
      return new Promise((resolve) => {
        const child = spawn('xwininfo', ['-name', 'Tarnovell'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
        let out = '';
        child.stdout.on('data', (d) => (out += d));
        child.once('exit', () => resolve(/Map State: IsViewable/.test(out)));
      });
    },
    // Calls the bridge from the page; resolves with {ok, value}.
    invoke(cmd, args = {}) {
      return app.driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         window.__TARNOVELL__.invoke(arguments[0], arguments[1])
           .then((value) => done({ ok: true, value }), (value) => done({ ok: false, value }));`,
        cmd, args);
    },
    // Waits until the page has loaded, then records the core's events in the page from then on
    // (beside the page's own handling of them). Called again after a reload.
    async ready() {
      await app.driver.wait(() => app.driver.executeScript(
        "return document.readyState === 'complete' && !!window.__TARNOVELL__"), 10000);
      await app.driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         if (window.e2eEvents) return done();
         window.e2eEvents = [];
         const names = ['menu', 'locked', 'opened', 'psbt-dropped', 'drop-unknown'];
         Promise.all(names.map((name) => window.__TARNOVELL__.listen(name,
           (e) => window.e2eEvents.push({ name, payload: e.payload }))))
           .then(() => done(), () => done());`);
    },
    // The core events the page has received since ready().
    events() {
      return app.driver.executeScript('return window.e2eEvents || [];');
    },
    waitForEvent(name, ms = 5000) {
      return until(async () => (await app.events()).find((e) => e.name === name), `"${name}" event`, { ms });
    },
    async close() {
      try {
        await app.driver.quit();
      } catch {}
      for (const c of [wd, notifier, logind, secrets, reader]) c?.kill();
      stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
  return app;
}
