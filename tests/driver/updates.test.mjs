// The update check and install through the real dispatcher, against a local HTTPS update host
// whose self-signed certificate the driver trusts through SSL_CERT_FILE. Packages are tar
// archives signed by the minisign program itself, so the signature reader is held against the
// tool that defines the format; each test installs into an installation of its own.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  existsSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync,
  symlinkSync, writeFileSync,
} from 'node:fs';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PASSWORD, startDriver } from './driver.mjs';

const RUNNING = '0.10.8';
const NOT_HERE = 'Update-Prüfung ist hier nicht möglich';
const UNREACHABLE = 'Update-Server nicht erreichbar';
const NONE = 'Kein Update gefunden';
const BAD_SIGNATURE = 'Update-Signatur ungültig – nicht installiert';
const FAILED = 'Update fehlgeschlagen – Tarnovell bleibt auf der alten Version';

const work = mkdtempSync(join(tmpdir(), 'tarnovell-updates-'));
const routes = new Map();  // path -> { status, body }
const requests = [];
let server;
let port;

const run = (cmd, args, opts = {}) => execFileSync(cmd, args, { stdio: 'pipe', ...opts });

function keyPair(name) {
  run('minisign', ['-G', '-W', '-p', join(work, `${name}.pub`), '-s', join(work, `${name}.key`)]);
  return readFileSync(join(work, `${name}.pub`), 'utf8').split('\n')[1];
}

// A tar of a tree holding bin/tarnovell and share/tarnovell/VERSION, signed with `key`
// (prehashed by default, the legacy form with legacy); the trusted comment names the version and
// the platform, as the maker signs a release.
function signedPackage(name, version, key, { legacy = false, tar, comment = `tarnovell ${version} linux-x86_64` } = {}) {
  const file = join(work, `${name}.tar`);
  if (!tar) {
    const tree = join(work, `${name}-tree`);
    mkdirSync(join(tree, 'bin'), { recursive: true });
    mkdirSync(join(tree, 'share', 'tarnovell'), { recursive: true });
    writeFileSync(join(tree, 'bin', 'tarnovell'), `#!/bin/sh\necho ${version}\n`, { mode: 0o755 });
    writeFileSync(join(tree, 'share', 'tarnovell', 'VERSION'), version);
    // As an installation has it: the widget host linked from bin/.
    mkdirSync(join(tree, 'libexec', 'tarnovell'), { recursive: true });
    writeFileSync(join(tree, 'libexec', 'tarnovell', 'tarnovell-widget'), 'widget', { mode: 0o755 });
    symlinkSync('../libexec/tarnovell/tarnovell-widget', join(tree, 'bin', 'tarnovell-widget'));
    run('tar', ['-cf', file, '-C', tree, '.']);
  } else {
    tar(file);
  }
  run('minisign', ['-S', ...(legacy ? ['-l'] : []), '-s', join(work, `${key}.key`), '-m', file,
    '-x', `${file}.minisig`, '-t', comment]);
  return { bytes: readFileSync(file), signature: readFileSync(`${file}.minisig`, 'utf8') };
}

function offer(version, pkg, { notes = null, path = `/pkg/${version}.tar` } = {}) {
  routes.set(path, { status: 200, body: pkg.bytes });
  const manifest = {
    version,
    platforms: { 'linux-x86_64': { url: `https://127.0.0.1:${port}${path}`, signature: pkg.signature } },
  };
  if (notes !== undefined) manifest.notes = notes;
  routes.set('/downloads/latest.json', { status: 200, body: JSON.stringify(manifest) });
}

// ROOT/current -> 0.10.8 with ROOT/0.10.8/bin/tarnovell, as `cmake --install` into a versioned
// prefix leaves it.
function installation() {
  const root = mkdtempSync(join(work, 'install-'));
  mkdirSync(join(root, RUNNING, 'bin'), { recursive: true });
  writeFileSync(join(root, RUNNING, 'bin', 'tarnovell'), 'old program', { mode: 0o755 });
  symlinkSync(RUNNING, join(root, 'current'));
  return root;
}

function snapshot(root) {
  const out = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir).sort()) {
      const p = join(dir, name);
      const st = lstatSync(p);
      if (st.isSymbolicLink()) out.push(`${p} -> ${readlinkSync(p)}`);
      else if (st.isDirectory()) walk(p);
      else out.push(`${p}: ${readFileSync(p, 'utf8')}`);
    }
  };
  walk(root);
  return out;
}

let pub;
function driverFor(t, root, { key = pub, exe = join(root, 'current', 'bin', 'tarnovell') } = {}) {
  const dir = mkdtempSync(join(work, 'data-'));
  const d = startDriver(dir, ['--update-url', `https://127.0.0.1:${port}/downloads/latest.json`,
    '--update-key', key, '--update-exe', exe]);
  t.after(() => d.close());
  return d;
}

before(async () => {
  pub = keyPair('maker');
  keyPair('other');
  run('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1',
    '-nodes', '-days', '2', '-subj', '/CN=127.0.0.1', '-addext',
    'subjectAltName=IP:127.0.0.1', '-keyout', join(work, 'tls.key'), '-out', join(work, 'tls.pem')]);
  // Only the driver, a child of this process, trusts the test host.
  process.env.SSL_CERT_FILE = join(work, 'tls.pem');
  server = createServer({ key: readFileSync(join(work, 'tls.key')), cert: readFileSync(join(work, 'tls.pem')) },
    (req, res) => {
      requests.push({ path: req.url, accept: req.headers.accept });
      const r = routes.get(req.url);
      res.writeHead(r ? r.status : 404);
      res.end(r ? r.body : 'missing');
    });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  port = server.address().port;
});

after(() => {
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

test('a newer version is offered, installed beside the old one and switched to once', async (t) => {
  const root = installation();
  const old = snapshot(join(root, RUNNING));
  offer('99.0.0', signedPackage('new', '99.0.0', 'maker'), { notes: 'Fixes and more' });
  const d = driverFor(t, root);

  assert.deepEqual(await d.call('check_update'), { ok: { version: '99.0.0', notes: 'Fixes and more' } });
  requests.length = 0;
  assert.deepEqual(await d.call('install_update'), { ok: null });
  assert.deepEqual(requests, [{ path: '/pkg/99.0.0.tar', accept: 'application/octet-stream' }]);
  assert.equal(readlinkSync(join(root, 'current')), '99.0.0');
  assert.equal(readFileSync(join(root, 'current', 'bin', 'tarnovell'), 'utf8'), '#!/bin/sh\necho 99.0.0\n');
  assert.ok(lstatSync(join(root, 'current', 'bin', 'tarnovell')).mode & 0o100);
  assert.equal(readFileSync(join(root, '99.0.0', 'share', 'tarnovell', 'VERSION'), 'utf8'), '99.0.0');
  assert.equal(readlinkSync(join(root, '99.0.0', 'bin', 'tarnovell-widget')), '../libexec/tarnovell/tarnovell-widget');
  assert.equal(readFileSync(join(root, '99.0.0', 'bin', 'tarnovell-widget'), 'utf8'), 'widget');
  assert.deepEqual(snapshot(join(root, RUNNING)), old);
  assert.deepEqual(readdirSync(root).sort(), [RUNNING, '99.0.0', 'current']);

  // One check, one install: the second finds nothing.
  assert.deepEqual(await d.call('install_update'), { err: NONE });

  // The running program is still the old one, so the same version is offered again; it goes
  // into a name of its own rather than over the one just installed.
  assert.deepEqual(await d.call('check_update'), { ok: { version: '99.0.0', notes: 'Fixes and more' } });
  assert.deepEqual(await d.call('install_update'), { ok: null });
  assert.equal(readlinkSync(join(root, 'current')), '99.0.0-2');
});

test('a manifest without notes, a legacy signature, and a check that finds nothing newer', async (t) => {
  const root = installation();
  const d = driverFor(t, root);
  offer('10.2', signedPackage('legacy', '10.2', 'maker', { legacy: true }), { notes: undefined });
  assert.deepEqual(await d.call('check_update'), { ok: { version: '10.2', notes: null } });

  // An unreadable manifest fails the check and keeps what the last one found.
  const entry = (url) => ({ 'linux-x86_64': { url, signature: 'x' } });
  const unreadable = [
    '{"version": "10.3-beta", "platforms": {}}', '{"version": "1", "version": "2"}', 'not json',
    JSON.stringify({ version: '10.3', platforms: { 'linux-aarch64': entry('https://127.0.0.1/p') } }),
    JSON.stringify({ version: '10.3', platforms: entry(`http://127.0.0.1:${port}/pkg/10.2.tar`) }),
    JSON.stringify({ version: '10.3', notes: 'x'.repeat(1_100_000), platforms: entry('https://127.0.0.1/p') }),
  ];
  for (const body of unreadable) {
    routes.set('/downloads/latest.json', { status: 200, body });
    assert.deepEqual(await d.call('check_update'), { err: UNREACHABLE }, body.slice(0, 200));
  }
  routes.set('/downloads/latest.json', { status: 500, body: '{}' });
  assert.deepEqual(await d.call('check_update'), { err: UNREACHABLE });
  // Two installs at once take the one kept update: one installs it, the other finds nothing.
  const both = await Promise.all([d.call('install_update'), d.call('install_update')]);
  assert.deepEqual(both.sort((a, b) => ('ok' in b) - ('ok' in a)), [{ ok: null }, { err: NONE }]);
  assert.equal(readlinkSync(join(root, 'current')), '10.2');

  offer('12.0', signedPackage('later', '12.0', 'maker'));
  assert.equal((await d.call('check_update')).ok.version, '12.0');
  // Not newer than the running version: null, and the kept update is dropped.
  for (const version of [RUNNING, '0.10.7.9', '0.9']) {
    offer(version, signedPackage(`old-${version}`, version, 'maker'));
    assert.deepEqual(await d.call('check_update'), { ok: null }, version);
  }
  assert.deepEqual(await d.call('install_update'), { err: NONE });
});

test('a package that fails its signature or its unpacking changes nothing', async (t) => {
  const root = installation();
  const before = snapshot(root);
  const d = driverFor(t, root);
  const good = signedPackage('good', '50.0', 'maker');
  const tampered = { ...good, bytes: Buffer.concat([good.bytes.subarray(0, 600), Buffer.from('X'), good.bytes.subarray(601)]) };
  const trustedComment = good.signature.replace('trusted comment: tarnovell 50.0', 'trusted comment: tarnovell 60.0');
  const pythonTar = (entries) => (file) => run('python3', ['-c', `
import io, sys, tarfile
with tarfile.open(sys.argv[1], 'w', format=tarfile.USTAR_FORMAT) as t:
    for kind, name, target in ${JSON.stringify(entries)}:
        info = tarfile.TarInfo(name)
        data = b''
        if kind in ('file', 'plain'):
            data = target.encode(); info.size = len(data); info.mode = 0o755 if kind == 'file' else 0o644
        elif kind == 'symlink':
            info.type = tarfile.SYMTYPE; info.linkname = target
        elif kind == 'hardlink':
            info.type = tarfile.LNKTYPE; info.linkname = target
        elif kind == 'fifo':
            info.type = tarfile.FIFOTYPE
        t.addfile(info, io.BytesIO(data))
`, file]);
  const unsafe = (name, entries) => signedPackage(name, '50.0', 'maker', {
    tar: pythonTar([['file', 'bin/tarnovell', 'new'], ...entries]),
  });
  const cases = [
    ['another key', signedPackage('other', '50.0', 'other'), BAD_SIGNATURE],
    ['a changed byte', tampered, BAD_SIGNATURE],
    ['a changed trusted comment', { ...good, signature: trustedComment }, BAD_SIGNATURE],
    ['no signature', { ...good, signature: 'untrusted comment: x\n' }, BAD_SIGNATURE],
    ['a name leaving the tree', unsafe('dotdot', [['file', '../escaped', 'x']]), FAILED],
    ['an absolute name', unsafe('absolute', [['file', join(work, 'absolute-escape'), 'x']]), FAILED],
    ['an absolute link', unsafe('symlink', [['symlink', 'share', '/tmp']]), FAILED],
    ['a link climbing out', unsafe('climbing', [['symlink', 'bin/up', '../../escaped']]), FAILED],
    ['a link climbing out and back', unsafe('back', [['symlink', 'bin/up', '../../x/bin']]), FAILED],
    ['a link out through another link', unsafe('chained', [['symlink', 'a/b/c', '../..'], ['symlink', 'bin/root', '../a/b/c/..']]), FAILED],
    ['a link out through a deeper chain', unsafe('deeper', [['symlink', 'a/b/c', '../..'], ['symlink', 'd/e', '../a/b/c/../../..'], ['symlink', 'share', 'd/e/tmp']]), FAILED],
    ['a link to nothing', unsafe('dangling', [['symlink', 'bin/gone', '../missing/..']]), FAILED],
    ['a program its owner may not run', signedPackage('noexec', '50.0', 'maker', { tar: pythonTar([['plain', 'bin/tarnovell', 'new']]) }), FAILED],
    ['a file through a link', unsafe('through', [['symlink', 'lib', 'bin'], ['file', 'lib/x', 'x']]), FAILED],
    ['a hard link', unsafe('hardlink', [['hardlink', 'bin/other', 'bin/tarnovell']]), FAILED],
    ['a fifo', unsafe('fifo', [['fifo', 'pipe', '']]), FAILED],
    ['no program', signedPackage('empty', '50.0', 'maker', { tar: pythonTar([['file', 'README', 'x']]) }), FAILED],
    ['not a tar', signedPackage('garbage', '50.0', 'maker', { tar: (f) => writeFileSync(f, 'not an archive at all') }), FAILED],
  ];
  for (const [name, pkg, text] of cases) {
    offer('50.0', pkg);
    assert.deepEqual(await d.call('check_update'), { ok: { version: '50.0', notes: null } }, name);
    assert.deepEqual(await d.call('install_update'), { err: text }, name);
    assert.deepEqual(snapshot(root), before, name);
    // A failed install empties the kept update too.
    assert.deepEqual(await d.call('install_update'), { err: NONE }, name);
  }
  assert.ok(!existsSync(join(work, 'escaped')) && !existsSync(join(work, 'absolute-escape')));

  offer('50.0', good, { path: '/pkg/gone.tar' });
  routes.delete('/pkg/gone.tar');
  assert.equal((await d.call('check_update')).ok.version, '50.0');
  assert.deepEqual(await d.call('install_update'), { err: FAILED });
  assert.deepEqual(snapshot(root), before);
});

test('a signed package installs only as the version its signature names, newer than this one', async (t) => {
  const root = installation();
  const before = snapshot(root);
  const d = driverFor(t, root);
  // Each validly signed by the maker, announced by the manifest as 99.0.0.
  const cases = [
    ['an older release replayed as newer', signedPackage('replay-old', '0.9.0', 'maker')],
    ['the running release replayed as newer', signedPackage('replay-same', RUNNING, 'maker')],
    ['another platform', signedPackage('other-platform', '99.0.0', 'maker', { comment: 'tarnovell 99.0.0 linux-aarch64' })],
    ['the version written otherwise', signedPackage('written', '99.0', 'maker', { comment: 'tarnovell 99.0 linux-x86_64' })],
    ['no platform', signedPackage('no-platform', '99.0.0', 'maker', { comment: 'tarnovell 99.0.0' })],
    ['minisign\'s own comment', signedPackage('default', '99.0.0', 'maker', { comment: 'timestamp:1700000000\tfile:p.tar\thashed' })],
    ['another product', signedPackage('product', '99.0.0', 'maker', { comment: 'other 99.0.0 linux-x86_64' })],
  ];
  for (const [name, pkg] of cases) {
    offer('99.0.0', pkg);
    assert.deepEqual(await d.call('check_update'), { ok: { version: '99.0.0', notes: null } }, name);
    assert.deepEqual(await d.call('install_update'), { err: BAD_SIGNATURE }, name);
    assert.deepEqual(snapshot(root), before, name);
  }
  // The matching signed release installs, named by its signed version.
  offer('99.0.0', signedPackage('matching', '99.0.0', 'maker'));
  assert.deepEqual(await d.call('check_update'), { ok: { version: '99.0.0', notes: null } });
  assert.deepEqual(await d.call('install_update'), { ok: null });
  assert.equal(readlinkSync(join(root, 'current')), '99.0.0');
});

test('a check clears what killed installs left and the versions before the previous one', async (t) => {
  const root = installation();
  for (const v of ['0.7.1-2', '0.8.0', '0.9.0', '.incoming-Ab12Cd']) {
    mkdirSync(join(root, v, 'bin'), { recursive: true });
    writeFileSync(join(root, v, 'bin', 'tarnovell'), v, { mode: 0o755 });
  }
  symlinkSync('.incoming-Ab12Cd', join(root, '.current-99.0.0'));
  mkdirSync(join(root, 'notes'));  // not a name an install makes
  const d = driverFor(t, root);
  offer('99.0.0', signedPackage('tidy', '99.0.0', 'maker'));
  assert.equal((await d.call('check_update')).ok.version, '99.0.0');
  assert.deepEqual(readdirSync(root).sort(), ['0.10.8', '0.9.0', 'current', 'notes']);

  // After the switch the running version is the one before `current`, and stays while it runs.
  assert.deepEqual(await d.call('install_update'), { ok: null });
  assert.equal((await d.call('check_update')).ok.version, '99.0.0');
  assert.deepEqual(readdirSync(root).sort(), ['0.10.8', '99.0.0', 'current', 'notes']);
  assert.deepEqual(await d.call('install_update'), { ok: null });
  assert.equal((await d.call('check_update')).ok.version, '99.0.0');
  assert.deepEqual(readdirSync(root).sort(), ['0.10.8', '99.0.0', '99.0.0-2', 'current', 'notes']);
  assert.equal(readFileSync(join(root, '0.10.8', 'bin', 'tarnovell'), 'utf8'), 'old program');
});

test('updates are checked only where this program can replace its own installation', async (t) => {
  offer('99.0.0', signedPackage('here', '99.0.0', 'maker'));
  const plain = mkdtempSync(join(work, 'plain-'));
  mkdirSync(join(plain, 'bin'));
  writeFileSync(join(plain, 'bin', 'tarnovell'), 'plain prefix', { mode: 0o755 });
  const versioned = installation();
  rmSync(join(versioned, 'current'));
  symlinkSync(join(versioned, RUNNING), join(versioned, 'current'));  // absolute, not a sibling
  for (const [name, root, opts] of [
    ['a plain prefix', plain, { exe: join(plain, 'bin', 'tarnovell') }],
    ['an absolute link', versioned, {}],
    ['no key', installation(), { key: '' }],
  ]) {
    requests.length = 0;
    const d = driverFor(t, root, opts);
    assert.deepEqual(await d.call('check_update'), { err: NOT_HERE }, name);
    assert.deepEqual(await d.call('install_update'), { err: NONE }, name);
    assert.deepEqual(requests, [], name);
  }
});

test('a host whose certificate is not trusted is unreachable', async (t) => {
  offer('99.0.0', signedPackage('untrusted', '99.0.0', 'maker'));
  run('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1',
    '-nodes', '-days', '2', '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
    '-keyout', join(work, 'stranger.key'), '-out', join(work, 'stranger.pem')]);
  const trusted = process.env.SSL_CERT_FILE;
  process.env.SSL_CERT_FILE = join(work, 'stranger.pem');
  const d = driverFor(t, installation());
  process.env.SSL_CERT_FILE = trusted;
  assert.deepEqual(await d.call('check_update'), { err: UNREACHABLE });
});

test('with Tor still connecting the check answers its text and asks nothing', async (t) => {
  const root = installation();
  const d = driverFor(t, root);
  assert.equal((await d.call('generate_mnemonic', { words: 12 })).ok.length, 12);
  assert.deepEqual(await d.call('create_wallet', { password: PASSWORD, network: 'regtest', passphrase: '' }), { ok: null });
  assert.equal((await d.call('set_tor', { enabled: true })).ok.state, 'starting');
  requests.length = 0;
  const r = await d.call('check_update');
  assert.match(r.err ?? '', /^Tor verbindet noch \(\d+ %\)$/, JSON.stringify(r));
  assert.deepEqual(requests, []);
});
