// Every text of the core's message table has an English form here, so the two sides cannot drift
// apart: a new core text without a translation fails this test.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterAll, expect, test } from 'vitest';
import { setLanguage } from '../src/i18n/lang';
import { translateError } from '../src/i18n/errors';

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
