// @vitest-environment jsdom
// The help and command sheets as rendered: the guide a topic opens, the search's empty result,
// and the command sheet's input history on the arrow keys.
import { act } from 'react';
import { createRoot, type Root as ReactRoot } from 'react-dom/client';
import { afterEach, beforeEach, expect, test } from 'vitest';
import { HelpSheet } from '../src/help/HelpSheet';
import { CommandSheet } from '../src/ask/CommandSheet';
import type { Action } from '../src/ask/answers';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: ReactRoot;
let container: HTMLElement;

beforeEach(() => {
  container = document.createElement('div');
  document.body.append(container);
  root = createRoot(container);
  Element.prototype.scrollIntoView = () => {};
});
afterEach(async () => {
  await act(async () => root.unmount());
  container.remove();
});

const title = () => container.querySelector('.sheet h2')?.textContent;
const settle = () => act(async () => new Promise((r) => setTimeout(r, 10)));
async function typeInto(input: HTMLInputElement, text: string) {
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}
const key = (input: HTMLInputElement, k: string) =>
  act(async () => void input.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true })));

test.each([
  ['hardware', 'Hardware-Wallet (Ledger)'],
  ['mac', 'Hilfe & Anleitungen'],
  [null, 'Hilfe & Anleitungen'],
])('the help opened with the topic %s shows %s', async (topic, shown) => {
  await act(async () => root.render(<HelpSheet initial={topic} onClose={() => {}} />));
  expect(title()).toBe(shown);
});

test('a help search that matches nothing shows "Nichts gefunden." and no group', async () => {
  await act(async () => root.render(<HelpSheet initial={null} onClose={() => {}} />));
  await typeInto(container.querySelector('input')!, 'xyzzy');
  expect(container.textContent).toContain('Nichts gefunden.');
  expect(container.querySelectorAll('.menu')).toHaveLength(0);
});

test('the arrow keys step through the asked questions, newest first, and back to an empty input', async () => {
  const actions: Action[] = [];
  const context = {
    view: null,
    fiat: null,
    status: { network: 'regtest', server: null, tor: { state: 'off' as const } },
    unit: 'sats' as const,
    fees: async () => ({ fast: 3, normal: 2, slow: 1 }),
  };
  await act(async () =>
    root.render(<CommandSheet context={context} onAction={(a) => actions.push(a)} onClose={() => {}} />),
  );
  const input = container.querySelector<HTMLInputElement>('.ask-foot input')!;
  expect(document.activeElement).toBe(input);
  for (const q of ['Was ist PayJoin?', 'sperren', 'Was ist PayJoin?']) {
    await typeInto(input, q);
    await key(input, 'Enter');
    await settle();
  }
  expect(actions).toEqual([{ kind: 'lock' }]);
  expect(container.querySelectorAll('.ask-entry')).toHaveLength(2);
  const steps: string[] = [];
  for (const k of ['ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowDown', 'ArrowDown']) {
    await key(input, k);
    steps.push(input.value);
  }
  expect(steps).toEqual(['Was ist PayJoin?', 'sperren', 'sperren', 'Was ist PayJoin?', '']);
});
