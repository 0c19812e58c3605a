// The rules of the account forms: names they start with, where back leads, and the multisig's
// threshold when keys go.
import { expect, test } from 'vitest';
import { backOf, defaultName, type AccountsView } from '../src/accounts/accounts-view';
import { removeLastKey, timelockText } from '../src/accounts/SharedForms';

const list = (types: string[]): AccountsView => ({
  active: 'main',
  accounts: types.map((type, i) => ({ id: String(i), name: type, kind: { type }, balance: 0 })),
  cosigner_key: '',
  cosigner_code: '',
  error: null,
  rollback: null,
});

test.each([
  ['standard', null, { text: 'Konto {n}', n: 2 }],
  ['standard', list(['main', 'standard', 'jar', 'multisig']), { text: 'Konto {n}', n: 3 }],
  ['multisig', null, { text: 'Tresor' }],
  ['vault', null, { text: 'Tresor' }],
  ['inheritance', null, { text: 'Erbschaft' }],
  ['import', null, { text: '' }],
] as const)('%s starts named %j', (step, view, name) => {
  expect(defaultName(step, view)).toEqual(name);
});

test.each([
  ['list', null],
  ['add', 'list'],
  ['trust', 'list'],
  ['standard', 'add'],
  ['key', 'add'],
  ['hardware', 'add'],
] as const)('back from %s leads to %s', (step, to) => {
  expect(backOf(step)).toBe(to);
});

test('removing a key from 3 of 3 leaves 2 of 2; the last other key stays', () => {
  expect(removeLastKey(['a', 'b'], 3)).toEqual({ keys: ['a'], threshold: 2 });
  expect(removeLastKey(['a', 'b', 'c'], 2)).toEqual({ keys: ['a', 'b'], threshold: 2 });
  expect(removeLastKey(['a'], 2)).toEqual({ keys: ['a'], threshold: 2 });
});

test('a preset timelock reads in months, another as a duration', () => {
  expect(timelockText(26_280)).toBe('6 Monate');
  expect(timelockText(4320)).toBe('30 Tage');
});
