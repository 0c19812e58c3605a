// The running widget host on a virtual display beside the real application: it draws the
// snapshot the application's folder holds, redraws when the application sends its reload
// signal (and only then), shows the next timeline entry when it falls due, takes the jar
// chosen in its picker, and keeps its windows where they were placed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, readFileSync, statSync, writeFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { launch } from '../e2e/harness.mjs';
import { until } from '../support/wait.mjs';

const widgetBin = process.env.TARNOVELL_WIDGET_BIN;
const screenshotBin = process.env.TARNOVELL_WIDGET_SCREENSHOT;
if (!widgetBin || !screenshotBin) throw new Error('TARNOVELL_WIDGET_BIN and TARNOVELL_WIDGET_SCREENSHOT name the programs');

let app;
let env;
let host;
let lines = [];

const snapshotFile = () => join(env.XDG_DATA_HOME, 'K3PZ8Q1R6W.io.tarnovell.wallet', 'widget.json');
const placementsFile = () => join(env.XDG_CONFIG_HOME, 'io.tarnovell.wallet.widget', 'widgets.json');

function writeSnapshot(snapshot) {
  mkdirSync(join(env.XDG_DATA_HOME, 'K3PZ8Q1R6W.io.tarnovell.wallet'), { recursive: true });
  writeFileSync(snapshotFile(), JSON.stringify(snapshot));
}

function startHost(args = []) {
  lines = [];
  const child = spawn(widgetBin, ['--trace', ...args], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  let buffer = '';
  child.stdout.on('data', (d) => {
    buffer += d;
    let nl;
    while ((nl = buffer.indexOf('\n')) >= 0) {
      lines.push(buffer.slice(0, nl));
      buffer = buffer.slice(nl + 1);
    }
  });
  return child;
}

// A later start hands its command line to the running host and ends.
function runAgain(args) {
  return new Promise((resolve) => {
    const child = spawn(widgetBin, args, { env, stdio: 'ignore' });
    child.once('exit', (code) => resolve(code));
  });
}

async function waitForLine(pattern, from = 0, ms = 10000) {
  // findIndex + 1: the first line is a line found too.
  const found = await until(() => lines.findIndex((l, n) => n >= from && pattern.test(l)) + 1,
    () => `line matching ${pattern} in:\n${lines.join('\n')}`, { ms });
  return found - 1;
}

function windowGeometry(title) {
  return new Promise((resolve, reject) => {
    const child = spawn('xwininfo', ['-name', title], { env, stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    child.stdout.on('data', (d) => (out += d));
    child.once('exit', () => {
      const num = (label) => Number((out.match(new RegExp(`${label}:\\s+(-?\\d+)`)) || [])[1]);
      const g = { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), w: num('Width'), h: num('Height') };
      Number.isFinite(g.x) ? resolve(g) : reject(new Error(`no window "${title}"`));
    });
  });
}

// The colour on the screen at (x, y) points inside the window titled `title`.
async function screenPixel(title, x, y) {
  const g = await windowGeometry(title);
  const file = join(app.dir, `shot-${Date.now()}.png`);
  await new Promise((resolve, reject) => {
    const child = spawn(screenshotBin, [file, String(g.x + x), String(g.y + y), '1', '1'], { env, stdio: 'ignore' });
    child.once('exit', (code) => (code === 0 ? resolve() : reject(new Error(`screenshot: ${code}`))));
  });
  // A 1 x 1 PNG: the last IDAT holds one filter byte and three colour bytes, zlib-compressed.
  const { inflateSync } = await import('node:zlib');
  const png = readFileSync(file);
  const idat = png.indexOf('IDAT');
  const length = png.readUInt32BE(idat - 4);
  const raw = inflateSync(png.subarray(idat + 4, idat + 4 + length));
  rmSync(file);
  return [raw[1], raw[2], raw[3]];
}

function xdotool(args) {
  return new Promise((resolve, reject) => {
    const child = spawn('xdotool', args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    child.stdout.on('data', (d) => (out += d));
    child.once('exit', (code) => (code === 0 ? resolve(out) : reject(new Error(`xdotool ${args[0]}: ${code}`))));
  });
}

const now = () => Math.floor(Date.now() / 1000);
const jars = [
  { id: '1', name: 'Holiday', progress: 0.5, balance: 500000, goal: 1000000 },
  { id: '2', name: 'Car', progress: 0.29, balance: 290000, goal: 1000000 },
];

before(async () => {
  app = await launch();
  await app.ready();
  // English from the language list; the C library's own locale stays one the machine has.
  env = { ...app.env, LANG: 'C.UTF-8', LANGUAGE: 'en_US', LC_ALL: '', LC_MESSAGES: '' };
});
after(async () => {
  if (host) host.kill();
  if (app) await app.close();
});

test('the application reload signal makes the running widget redraw', async () => {
  writeSnapshot({ at: now(), lang: 'en', unit: 'sats', theme: 'light', jars });
  host = startHost(['--add', 'jars', 'medium']);
  await waitForLine(/^ready 1$/);
  await waitForLine(/^drawn jars medium jars light: tarnovell \| \. \| Holiday \| 50 % \| Car \| 29 % \|$/);
  // On the screen: white under the wordmark, the bar half filled in orange.
  assert.deepEqual(await screenPixel('Jars', 8, 85), [255, 255, 255]);

  // Someone else's signal of the same name is ignored: a negative check, so a fixed wait.
  const before = lines.length;
  await app.emit('session', '/io/tarnovell/wallet/Widget', 'io.tarnovell.wallet.Widget.Reload');
  await new Promise((r) => setTimeout(r, 700));
  assert.equal(lines.slice(before).filter((l) => l.startsWith('drawn')).length, 0, lines.slice(before).join('\n'));

  // The application switches the widget off: it deletes the file and sends its signal.
  const from = lines.length;
  assert.deepEqual(await app.invoke('set_mac_preferences', { widget: false }), { ok: true, value: null });
  await waitForLine(/^drawn jars medium empty dark: tarnovell \| \. \| Your jars at a glance\. \| Turn it on in Tarnovell under Settings → Desktop\. \|$/, from);
  assert.deepEqual(await screenPixel('Jars', 8, 85), [0, 0, 0]);
});

test('the next timeline entry shows the stale label when the snapshot turns an hour old', async () => {
  // Eight seconds short of an hour: room for a busy machine to draw the fresh entry first.
  writeSnapshot({ at: now() - 3592, lang: 'de', unit: 'sats', theme: 'dark', jars });
  const from = lines.length;
  assert.equal(await runAgain(['--add', 'goal', 'medium', '--jar', '2']), 0);
  const first = await waitForLine(/^drawn goal medium goal dark: Car \| 29 \| % \|/, from);
  assert.doesNotMatch(lines[first], /Stand/);
  assert.match(lines[first], /\| 290\.000 sats \| von 1\.000\.000 sats \| noch 710\.000 sats \|$/);
  // The time of the snapshot, or its day when that was before midnight.
  await waitForLine(/^drawn goal medium goal dark: Car \| Stand (\d\d:\d\d|\d{1,2}\. \S+) \| 29 \| % \|/, first + 1, 20000);
  // The desktop as it looks now, kept beside the other pictures of the build.
  if (process.env.TARNOVELL_WIDGET_SHOT_DIR) {
    const g = await windowGeometry('Jars');
    await new Promise((resolve) => spawn(screenshotBin,
      [join(process.env.TARNOVELL_WIDGET_SHOT_DIR, 'desktop.png'), String(g.x - 400), '0', String(g.w + 416), '600'],
      { env, stdio: 'ignore' }).once('exit', resolve));
  }
});

const windowsNamed = async (name) => (await xdotool(['search', '--name', name]).catch(() => '')).trim().split('\n').filter(Boolean);
// The host's windows on the screen, its popup menus among them.
const shownWindows = async () => (await xdotool(['search', '--onlyvisible', '--pid', String(host.pid)]).catch(() => ''))
  .trim().split('\n').filter(Boolean);

test('the jar picker dialog chooses the goal widget\'s jar', async () => {
  const g = await windowGeometry('Savings goal');
  const from = lines.length;
  const before = await windowsNamed('Savings goal');
  // The menu's first entry opens the picker (tried again should a busy machine drop the menu).
  let dialog;
  for (let attempt = 0; attempt < 3 && !dialog; attempt++) {
    const shown = (await shownWindows()).length;
    await xdotool(['mousemove', String(g.x + 60), String(g.y + 60), 'click', '3']);
    const menu = await until(async () => (await shownWindows()).length > shown, 'menu on the screen', { ms: 3000 })
      .catch(() => false);
    if (menu) {
      await app.keys(['Down', 'Return']);
      dialog = await until(async () => (await windowsNamed('Savings goal')).find((id) => !before.includes(id)),
        'picker', { ms: 3000, every: 100 }).catch(() => undefined);
    }
    if (!dialog) await app.keys(['Escape']);
  }
  assert.ok(dialog, 'the picker opened');
  // The list starts at the chosen jar ("Car"); one up is "Holiday", then OK.
  await xdotool(['windowfocus', dialog]);
  await until(async () => (await xdotool(['getwindowfocus'])).trim() === dialog, 'focus on the picker');
  await app.keys(['Up', 'Tab', 'Tab', 'Return']);
  await waitForLine(/^drawn goal medium goal dark: Holiday \|/, from);
});

test('placed widgets come back where they stood', async () => {
  // The positions are written a moment after a change: here once they hold the jar just picked.
  const file = placementsFile();
  const stored = () => {
    try {
      return JSON.parse(readFileSync(file, 'utf8')).widgets;
    } catch {
      return null;
    }
  };
  const placed = await until(() => stored()?.[1]?.jar === '1' && stored(),
    () => `placements naming the picked jar in ${JSON.stringify(stored())}`);
  assert.equal(statSync(file).mode & 0o777, 0o600);
  assert.deepEqual(placed.map((w) => [w.kind, w.size, w.jar]), [['jars', 'medium', null], ['goal', 'medium', '1']]);
  const jarsAt = await windowGeometry('Jars');
  assert.deepEqual([jarsAt.x, jarsAt.y, jarsAt.w, jarsAt.h], [placed[0].x, placed[0].y, 364, 170]);
  assert.deepEqual([(await windowGeometry('Savings goal')).x, (await windowGeometry('Savings goal')).y], [placed[1].x, placed[1].y]);
  assert.notEqual(placed[0].y, placed[1].y, 'the second widget is placed beside the first, not on it');

  // Moved elsewhere (as a drag would) and started again: there again.
  placed[0].x = 40;
  placed[0].y = 300;
  host.kill();
  await new Promise((r) => host.once('exit', r));
  writeFileSync(file, JSON.stringify({ widgets: placed }));
  host = startHost();
  await waitForLine(/^ready 2$/);
  const moved = await windowGeometry('Jars');
  assert.deepEqual([moved.x, moved.y], [40, 300]);
});
