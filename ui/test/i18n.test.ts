import { afterEach, describe, expect, test } from 'vitest';
import { setLanguage, t } from '../src/i18n/lang';
import { describeError, isLockedError, translateError } from '../src/i18n/errors';

afterEach(() => setLanguage('de'));

describe('t', () => {
  test('context words tell uses apart and are never shown', () => {
    expect(t('Empfangen|tx')).toBe('Empfangen');
    setLanguage('en');
    expect(t('Wort {n}', { n: 3 })).toBe('Word 3');
    expect(t('Wort {n}')).toBe('Word {n}');
    expect(t('Wort {n}', { n: null })).toBe('Word ');
    expect(t('Ein Text, den es nicht gibt')).toBe('Ein Text, den es nicht gibt');
  });
});

describe('core texts in English', () => {
  test.each([
    ['Falsches Passwort', 'Wrong password'],
    ['Guthaben reicht nicht: es fehlen 42 sats inklusive Gebühr', 'Not enough funds: 42 sats short including fee'],
    ['Gebühr über 2000 sat/vB wird aus Sicherheitsgründen blockiert', 'Fees above 2000 sat/vB are blocked for safety'],
    ['Tor verbindet noch (37 %)', 'Tor is still connecting (37 %)'],
    // Found whole before the rule with its reason is tried.
    ['Tor ist nicht verfügbar: SOCKS fehlt', 'Tor is unavailable: SOCKS missing'],
    ['Tor ist nicht verfügbar: Tor-Prozess wurde beendet', 'Tor is unavailable: Tor process stopped'],
    ['Dateifehler: Permission denied', 'File error: Permission denied'],
    [
      'Kontenliste ist beschädigt. Neue Konten sind gesperrt, bis das geklärt ist.',
      'Account list is damaged. New accounts are blocked until this is resolved.',
    ],
    ['Befehl mac_ui: Angabe „ui“ ist ungültig (missing unlocked)', 'Command mac_ui: argument “ui” is invalid (missing unlocked)'],
    // One character off is not the same text.
    ['Falsches Passwort.', 'Falsches Passwort.'],
    ['Guthaben reicht nicht: es fehlen viele sats inklusive Gebühr', 'Guthaben reicht nicht: es fehlen viele sats inklusive Gebühr'],
  ])('%s', (de, en) => {
    setLanguage('en');
    expect(translateError(de)).toBe(en);
    setLanguage('de');
    expect(translateError(de)).toBe(de);
  });

  test('a failure without text is an unknown error', () => {
    setLanguage('en');
    for (const failure of ['', null, undefined, 42, { message: 'x' }]) {
      expect(describeError(failure)).toBe('Unknown error');
    }
    expect(describeError(new Error('Falsches Passwort'))).toBe('Wrong password');
    setLanguage('de');
    expect(describeError('')).toBe('Unbekannter Fehler');
  });

  test('only the exact locked text locks', () => {
    expect(isLockedError('Wallet ist gesperrt')).toBe(true);
    expect(isLockedError(new Error('Wallet ist gesperrt'))).toBe(true);
    expect(isLockedError('Wallet ist gesperrt.')).toBe(false);
  });
});
