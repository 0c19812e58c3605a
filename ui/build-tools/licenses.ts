// The licences view's data, made when the page is built: the npm packages the page bundles (its
// dependencies and theirs, as installed) and the Debian copyright files of the libraries the
// programs link (the libraries the development packages of our package lists bring in). Nothing
// here is written by hand, so the list follows the build.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import type { Plugin } from 'vite';

export type NpmLicense = { name: string; version: string; license: string; text: string };
export type DebianLicense = { name: string; text: string };
export type LicenseData = { npm: NpmLicense[]; debian: DebianLicense[] };

// Packages a list names that no installed program links: test frameworks and the sanitizers'
// runtime.
const NOT_LINKED = new Set(['libgtest-dev', 'libgmock-dev', 'libclang-rt-14-dev']);
// Linked by every C++ program the compiler builds; no development package of ours names them.
const CXX_RUNTIME = ['libstdc++6', 'libgcc-s1'];

function licenseText(dir: string): string {
  const file = readdirSync(dir).find((f) => /^(licen[cs]e|copying)(\.(md|txt))?$/i.test(f));
  return file ? readFileSync(join(dir, file), 'utf8').trim() : '';
}

export function npmLicenses(ui: string): NpmLicense[] {
  const seen = new Map<string, NpmLicense>();
  const visit = (name: string, from: string) => {
    // Node's lookup: the nearest node_modules above the requiring package.
    let dir = from;
    let pkg = '';
    for (;;) {
      pkg = join(dir, 'node_modules', name);
      if (existsSync(join(pkg, 'package.json')) || dirname(dir) === dir) break;
      dir = dirname(dir);
    }
    const meta = JSON.parse(readFileSync(join(pkg, 'package.json'), 'utf8'));
    const key = `${meta.name}@${meta.version}`;
    if (seen.has(key)) return;
    seen.set(key, { name: meta.name, version: meta.version, license: String(meta.license ?? ''), text: licenseText(pkg) });
    for (const dep of Object.keys(meta.dependencies ?? {})) visit(dep, pkg);
  };
  const own = JSON.parse(readFileSync(join(ui, 'package.json'), 'utf8'));
  for (const dep of Object.keys(own.dependencies ?? {})) visit(dep, ui);
  return [...seen.values()].sort((a, b) => a.name.localeCompare(b.name));
}

// The development packages our package lists install, test frameworks left out.
export function developmentPackages(lists: string): string[] {
  const names = new Set<string>();
  for (const file of readdirSync(lists).filter((f) => f.endsWith('.txt'))) {
    for (const line of readFileSync(join(lists, file), 'utf8').split('\n')) {
      if (line.trim().startsWith('#')) continue;
      for (const word of line.split(/\s+/)) if (word.endsWith('-dev') && !NOT_LINKED.has(word)) names.add(word);
    }
  }
  return [...names].sort();
}

// Every library package those development packages bring in, through the development packages
// they depend on in turn: what the programs link directly and what those libraries link.
export function linkedLibraries(dev: string[]): string[] {
  const seen = new Set<string>();
  const libraries = new Set<string>(CXX_RUNTIME);
  let round = dev;
  while (round.length > 0) {
    round.forEach((name) => seen.add(name));
    // One query per round: dpkg is slow to start.
    const out = execFileSync('dpkg-query', ['-W', '-f', '${Depends}\n', ...round]).toString();
    const next = new Set<string>();
    for (const alternative of out.split(/[,\n]/)) {
      const dep = alternative.split('|')[0].replace(/\(.*\)/, '').replace(/:any$/, '').trim();
      if (dep.endsWith('-dev')) {
        if (!seen.has(dep)) next.add(dep);
      } else if (/^(lib|zlib)/.test(dep)) libraries.add(dep);
    }
    round = [...next];
  }
  return [...libraries].sort();
}

export function debianLicenses(lists: string, docs = '/usr/share/doc'): DebianLicense[] {
  return linkedLibraries(developmentPackages(lists)).map((name) => {
    const path = join(docs, name, 'copyright');
    // A library without its copyright file is not installed: the build must not pass over it.
    if (!existsSync(path)) throw new Error(`licences: ${path} is missing`);
    return { name, text: readFileSync(path, 'utf8').trim() };
  });
}

const ID = 'virtual:licenses';

export function licenses(ui: string): Plugin {
  return {
    name: 'tarnovell-licenses',
    resolveId: (id) => (id === ID ? `\0${ID}` : null),
    load(id) {
      if (id !== `\0${ID}`) return null;
      const data: LicenseData = { npm: npmLicenses(ui), debian: debianLicenses(join(ui, '..', 'scripts', 'packages')) };
      return `export default ${JSON.stringify(data)};`;
    },
  };
}
