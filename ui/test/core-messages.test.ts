// Every text of the core's message table has an English form here, so the two sides cannot drift
// apart: a new core text without a translation fails this test.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, expect, test } from 'vitest';
import { setLanguage } from '../src/i18n/lang';
import { translateError } from '../src/i18n/errors';
import { coreTexts } from '../src/i18n/core-texts';

const source = readFileSync(fileURLToPath(new URL('../../src/base/messages.h', import.meta.url)), 'utf8');

// X(Name, "text" "more text") entries; adjacent literals join, as in C++.
function coreMessages(): Array<{ name: string; text: string }> {
  const out: Array<{ name: string; text: string }> = [];
  const entry = /X\((\w+),((?:\s|\\\n|"(?:[^"\\]|\\.)*")+)\)/g;
  for (const m of source.matchAll(entry)) {
    const literals = [...m[2].matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((l) => JSON.parse(`"${l[1]}"`));
    out.push({ name: m[1], text: literals.join('') });
  }
  return out;
}

// The text as the core sends it: placeholders filled, prefixes and suffixes completed.
function asSent(text: string): string {
  let s = text.replace(/\{\}/g, '42').replace(/\{(\w+)\}/g, 'x_$1');
  if (s.endsWith(': ')) s += 'No such file or directory';
  if (s.startsWith('. ')) s = 'Kontenliste ist beschädigt' + s;
  return s;
}

afterAll(() => setLanguage('de'));

const messages = coreMessages();

test('the message table is read', () => {
  expect(messages.length).toBeGreaterThan(100);
  expect(messages.find((m) => m.name === 'WrongPassword')?.text).toBe('Falsches Passwort');
});

test.each(messages.map((m) => [m.name, m.text]))('%s has an English form', (_, text) => {
  setLanguage('en');
  const sent = asSent(text);
  const english = translateError(sent);
  expect(english).not.toBe(sent);
  // Not a German sentence left half-translated.
  expect(english).not.toMatch(/[äöüß]|\b(nicht|ist|und|der|die|das)\b/);
});

// The other direction: every entry of the table is a text the core can still send, so a text
// the core dropped does not linger here.
const templates = messages.map((m) => {
  const escaped = m.text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&').replace(/\\\{(\w*)\\\}/g, '.+');
  return new RegExp(`^${escaped}$`);
});

// Words the core writes outside its message table (the inheritance kit's role names).
function coreLiterals(dir: string): Set<string> {
  const out = new Set<string>();
  for (const name of readdirSync(dir)) {
    const p = join(dir, name);
    if (statSync(p).isDirectory()) coreLiterals(p).forEach((l) => out.add(l));
    else if (/\.(cpp|h)$/.test(name)) {
      for (const m of readFileSync(p, 'utf8').matchAll(/"((?:[^"\\\n]|\\.)*)"/g)) out.add(m[1]);
    }
  }
  return out;
}
const literals = coreLiterals(fileURLToPath(new URL('../../src', import.meta.url)));

test.each(Object.keys(coreTexts))('%s is a text of the core', (key) => {
  const sent = messages.some((m) => m.text === key) || templates.some((r) => r.test(key));
  // A reason the rules translate inside a longer message ("SOCKS fehlt").
  const part = messages.some((m) => m.text.includes(key));
  expect(sent || part || literals.has(key)).toBe(true);
});
