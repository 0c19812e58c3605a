// Start-up benchmark: cold start to the page's first paint, and resident memory (the program and
// its WebKit processes) after 3 s idle, for tarnovell and for a bare WebKitGTK window showing the
// same page. Runs each five times, alternating, on one virtual display; prints the medians and
// the ratios (goal: tarnovell within 1.3x of the bare window on both).
// Usage: node bench/startup.bench.mjs <tarnovell> <bench_bare_window>
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const [tarnovell, bare] = process.argv.slice(2);
if (!tarnovell || !bare) {
  console.error('usage: startup.bench.mjs <tarnovell> <bench_bare_window>');
  process.exit(2);
}
const runs = 5;

function firstLine(child, stream) {
  return new Promise((resolve, reject) => {
    let text = '';
    stream.on('data', (d) => {
      text += d;
      const nl = text.indexOf('\n');
      if (nl >= 0) resolve(text.slice(0, nl).trim());
    });
    child.once('exit', (c) => reject(new Error(`ended early (${c})`)));
  });
}

// Resident kilobytes of a process and all its descendants.
function treeRss(pid) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch {}
  }
  let total = 0;
  const stack = [pid];
  while (stack.length) {
    const p = stack.pop();
    try {
      const m = readFileSync(`/proc/${p}/status`, 'utf8').match(/VmRSS:\s+(\d+) kB/);
      if (m) total += Number(m[1]);
    } catch {}
    stack.push(...(children.get(p) || []));
  }
  return total;
}

async function measure(program, display) {
  const dir = mkdtempSync(join(tmpdir(), 'tarnovell-bench-'));
  const env = {
    ...process.env, DISPLAY: display, XDG_DATA_HOME: join(dir, 'data'), XDG_RUNTIME_DIR: dir, HOME: dir,
    XDG_CACHE_HOME: join(dir, 'cache'), TARNOVELL_REPORT_FIRST_PAINT: '1', NO_AT_BRIDGE: '1',
    ASAN_OPTIONS: 'detect_leaks=0',
  };
  const started = process.hrtime.bigint();
  const child = spawn('dbus-run-session', ['--', program], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  await firstLine(child, child.stderr.pipe(new (await import('node:stream')).PassThrough()));
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  await new Promise((r) => setTimeout(r, 3000));
  const kb = treeRss(child.pid);
  child.kill();
  await new Promise((r) => child.once('exit', r));
  rmSync(dir, { recursive: true, force: true });
  return { ms, kb };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
  { stdio: ['ignore', 'pipe', 'ignore'] });
const display = `:${await firstLine(xvfb, xvfb.stdout)}`;
try {
  const results = { tarnovell: [], bare: [] };
  for (let i = 0; i < runs; i++) {
    results.tarnovell.push(await measure(tarnovell, display));
    results.bare.push(await measure(bare, display));
  }
  const t = { ms: median(results.tarnovell.map((r) => r.ms)), kb: median(results.tarnovell.map((r) => r.kb)) };
  const b = { ms: median(results.bare.map((r) => r.ms)), kb: median(results.bare.map((r) => r.kb)) };
  console.log(`first paint: tarnovell ${t.ms.toFixed(0)} ms, bare ${b.ms.toFixed(0)} ms, ratio ${(t.ms / b.ms).toFixed(2)}`);
  console.log(`memory idle: tarnovell ${(t.kb / 1024).toFixed(1)} MiB, bare ${(b.kb / 1024).toFixed(1)} MiB, ratio ${(t.kb / b.kb).toFixed(2)}`);
} finally {
  xvfb.kill();
}
