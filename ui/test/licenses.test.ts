// The licences view's data as the build makes it, checked against what is installed.
import { fileURLToPath } from 'node:url';
import { expect, test } from 'vitest';
import { debianLicenses, npmLicenses } from '../build-tools/licenses';

const ui = fileURLToPath(new URL('..', import.meta.url));
const lists = fileURLToPath(new URL('../../scripts/packages', import.meta.url));

test('every npm package the page bundles, with its licence text', () => {
  const npm = npmLicenses(ui);
  const names = npm.map((p) => p.name);
  for (const name of ['react', 'react-dom', 'scheduler', 'loose-envify', 'js-tokens', '@fontsource-variable/archivo']) {
    expect(names).toContain(name);
  }
  // Test tools and the bundler are not part of the page.
  expect(names).not.toContain('vitest');
  expect(names).not.toContain('vite');
  for (const p of npm) {
    expect(p.license, p.name).not.toBe('');
    expect(p.text.length, p.name).toBeGreaterThan(100);
  }
  expect(npm.find((p) => p.name === 'react')?.text).toMatch(/MIT License/);
});

test('the libraries of the package lists and what they link are listed', () => {
  const listed = new Set(debianLicenses(lists).map((p) => p.name));
  // Libraries named by the package lists, and what they link in turn (GLib, zlib, the C library).
  for (const name of ['libsqlite3-0', 'libsecp256k1-1', 'libwebkit2gtk-4.1-0', 'libglib2.0-0', 'zlib1g', 'libc6', 'libstdc++6']) {
    expect(listed, name).toContain(name);
  }
  expect([...listed].some((n) => /gtest|gmock/.test(n))).toBe(false);
});
