// @vitest-environment jsdom
// The home screen rendered for real against a stand-in shell: one sync per account at a time, no
// notice from the first view, the receive sheet's amount and label requests, and the transaction
// sheet leaving out what an unconfirmed payment has not got.
import { act } from 'react';
import { createRoot, type Root as ReactRoot } from 'react-dom/client';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const unlocked = {
  has_wallet: true, unlocked: true, network: 'regtest', server: null, explorer: null, tor: { state: 'off' },
  fiat: '', language: 'de', show_blocks: false, unit: 'sats', auto_update: false, ramp: false,
  touch_id: null, mac: { tray: false, notify: false, sound: false, widget: false, widget_amounts: false },
};
const A = 'a'.repeat(64);

function view(txs: unknown[], total: number) {
  return {
    network: 'regtest', fingerprint: '00000000', tip_height: 110,
    account: { id: 'main', name: 'Hauptkonto', kind: { type: 'main' }, descriptor: '' },
    balance: { spendable: total, confirmed: total, incoming: 0, frozen: 0, total },
    txs, utxos: [], timelock: null, vault: null,
  };
}
const payment = (confirmations: number, height: number | null) => ({
  txid: A, delta: 50_000, fee: null, fee_rate: null, height, time: 1_700_000_000, confirmations, can_bump: false, label: null,
});

let commands: Record<string, (args: Record<string, any>) => unknown>;
let calls: Array<[string, Record<string, any>]>;
let root: ReactRoot | null = null;
let container: HTMLElement;

beforeEach(() => {
  calls = [];
  commands = { status: () => unlocked, wallet_view: () => view([], 0) };
  window.__TARNOVELL__ = {
    invoke: async (cmd, args = {}) => {
      calls.push([cmd, args]);
      const run = commands[cmd];
      if (run) return run(args);
      if (cmd.startsWith('shell:') || cmd === 'mac_ui') return null;
      throw `Befehl „${cmd}“ nicht gefunden`;
    },
    listen: async () => () => {},
  };
  window.matchMedia = ((q: string) => ({ matches: false, media: q, addEventListener() {}, removeEventListener() {} })) as never;
  container = document.createElement('div');
  document.body.append(container);
  vi.resetModules();
});

afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  container.remove();
});

const settle = (ms = 10) => act(async () => new Promise((r) => setTimeout(r, ms)));
const called = (cmd: string) => calls.filter(([c]) => c === cmd).map(([, a]) => a);
const button = (text: string) =>
  [...document.querySelectorAll('button')].find((b) => b.textContent === text || b.getAttribute('aria-label') === text) as HTMLButtonElement;

async function render() {
  const { Root } = await import('../src/app/Root');
  await act(async () => {
    root = createRoot(container);
    root.render(<Root />);
  });
  await settle();
}

async function click(el: HTMLElement) {
  await act(async () => el.click());
  await settle();
}

async function typeInto(el: HTMLInputElement, text: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  await act(async () => {
    setter.call(el, text);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

test('a second sync of the account waits for the first; the first synced view brings no notice', async () => {
  let release: (v: unknown) => void = () => {};
  commands.sync = () => new Promise((r) => (release = r));
  await render();
  expect(called('sync')).toHaveLength(1);
  const refresh = button('Aktualisieren');
  expect(refresh.disabled).toBe(true);
  await click(refresh);
  expect(called('sync')).toHaveLength(1);
  // The first view after the start carries a payment: shown, not announced.
  await act(async () => release(view([payment(0, null)], 50_000)));
  await settle();
  expect(refresh.disabled).toBe(false);
  expect(document.querySelector('.toast')).toBeNull();
  expect(document.querySelector('.tx-sub')?.textContent).toBe('Unbestätigt');

  // The next view with a new payment is announced; crossing 100,000 sats names the milestone.
  commands.sync = () => view([{ ...payment(0, null), txid: 'b'.repeat(64), delta: 60_000 }, payment(1, 111)], 110_000);
  await click(refresh);
  expect(document.querySelector('.toast')?.textContent).toBe('Meilenstein: 100.000 sats im Stack. Stay humble, stack sats.');
  expect(called('sync').map((a) => a.background)).toEqual([false, false]);
  // The confirmed payment is sent for its proof once, the pending one not.
  expect(called('verify_tx')).toEqual([{ txid: A }]);
});

test('the receive sheet: one request 300 ms after typing, a new address keeps the amount, labels only when changed', async () => {
  commands.sync = () => view([], 0);
  const address = 'bcrt1qexampleexampleexampleexample0000';
  commands.receive = ({ amount }) => ({
    address, index: 0, uri: amount ? `bitcoin:${address}?amount=${amount / 1e8}` : address,
    qr: 'data:image/svg+xml;base64,', label: null,
  });
  commands.set_label = () => view([], 0);
  await render();
  await click(button('Empfangen'));
  expect(called('receive')).toEqual([{ fresh: false, amount: null, label: null }]);
  const amount = document.getElementById('receive-amount') as HTMLInputElement;
  for (const text of ['1', '12', '120', '1200']) {
    await typeInto(amount, text);
    await settle(100);
  }
  expect(called('receive')).toHaveLength(1);
  await settle(250);
  expect(called('receive').slice(1)).toEqual([{ fresh: false, amount: 1200, label: null }]);

  await click(button('Neue Adresse'));
  expect(called('receive').at(-1)).toEqual({ fresh: true, amount: 1200, label: null });

  // The unit button rewrites the amount; an invalid text asks for the bare address.
  await click(button('sats'));
  expect(amount.value).toBe('0.000012');
  await typeInto(amount, '0,1,2');
  await settle(350);
  expect(document.body.textContent).toContain('Ungültiger Betrag');
  expect(called('receive').at(-1)).toEqual({ fresh: false, amount: null, label: null });

  const label = document.getElementById('receive-label') as HTMLInputElement;
  expect(label.maxLength).toBe(120);
  await act(async () => label.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
  expect(called('set_label')).toEqual([]);
  await typeInto(label, 'Anna');
  await act(async () => label.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
  await settle();
  expect(called('set_label')).toEqual([{ kind: 'addr', reference: address, label: 'Anna' }]);
});

test('the transaction sheet of an unconfirmed payment asks for no proof and shows no block', async () => {
  commands.sync = () => view([payment(0, null)], 50_000);
  commands.tx_flow = () => ({
    inputs: [{ address: 'bcrt1qsender000000000000000000000000000', value: null, mine: false }],
    outputs: [{ address: 'bcrt1qmine00000000000000000000000000000', value: 50_000, mine: true, change: false }],
    fee: null,
  });
  await render();
  await click(document.querySelector('.tx-list .tx') as HTMLButtonElement);
  expect(document.querySelector('.sheet h2')?.textContent).toBe('Empfangen');
  const rows = [...document.querySelectorAll('.receipt dt')].map((d) => d.textContent);
  expect(rows).toEqual(['Status', 'Gesehen am', 'Transaktions-ID']);
  expect(called('verify_tx')).toEqual([]);
  expect([...document.querySelectorAll('.flow-who')].map((b) => b.textContent)).toEqual(['Unbekannt', 'Du']);
  // An unchanged note sends nothing.
  const note = document.getElementById('tx-note') as HTMLInputElement;
  await act(async () => note.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
  expect(called('set_label')).toEqual([]);
});

test('switching accounts while the first one syncs: its late answer and failure are not shown', async () => {
  const jarView = {
    ...view([], 0),
    account: { id: '1', name: 'Urlaub', kind: { type: 'jar', index: 1, goal: 1_000_000 }, descriptor: '' },
  };
  let failMain: (e: unknown) => void = () => {};
  let releaseJar: (v: unknown) => void = () => {};
  commands.sync = ({ account, background }) => {
    if (account === 'main' || account === null) return new Promise((_, reject) => (failMain = reject));
    if (background) return jarView;
    return new Promise((r) => (releaseJar = r));
  };
  commands.list_accounts = () => ({
    active: 'main',
    accounts: [
      { id: 'main', name: 'Hauptkonto', kind: { type: 'main' }, balance: 0 },
      { id: '1', name: 'Urlaub', kind: { type: 'jar', index: 1, goal: 1_000_000 }, balance: 0 },
    ],
  });
  commands.select_account = () => jarView;
  await render();
  const refresh = button('Aktualisieren');
  expect(refresh.disabled).toBe(true);
  await click(button('Töpfe'));
  await click(button('Urlaub öffnen'));
  expect(called('select_account')).toEqual([{ id: '1' }]);
  expect(document.querySelector('.acct-pill')?.textContent).toBe('Urlaub');
  // The jar's own sync runs; the main account's failure arrives late and is dropped.
  expect(called('sync').at(-1)).toEqual({ background: false, account: '1' });
  await act(async () => failMain('Server nicht erreichbar'));
  await settle();
  expect(document.body.textContent).not.toContain('Server nicht erreichbar');
  expect(refresh.disabled).toBe(true);
  await act(async () => releaseJar(jarView));
  await settle();
  expect(refresh.disabled).toBe(false);
  expect(document.body.textContent).toContain('Noch 1.000.000 sats bis');
});

test('the receive sheet keeps the newest address: an older answer arriving late replaces neither address nor code', async () => {
  commands.sync = () => view([], 0);
  const answers: Array<(v: unknown) => void> = [];
  const info = (address: string) => ({ address, index: 0, uri: address, qr: `data:image/svg+xml;base64,${address}`, label: null });
  commands.receive = () => new Promise((r) => answers.push(r));
  await render();
  await click(button('Empfangen'));
  await act(async () => answers[0](info('bcrt1qfirst')));
  await settle();
  // The amount's request is still out when "Neue Adresse" asks again and is answered first.
  await typeInto(document.getElementById('receive-amount') as HTMLInputElement, '1200');
  await settle(350);
  await click(button('Neue Adresse'));
  expect(called('receive').map((a) => a.fresh)).toEqual([false, false, true]);
  await act(async () => answers[2](info('bcrt1qnewest')));
  await settle();
  await act(async () => answers[1](info('bcrt1qolder')));
  await settle();
  expect(document.querySelector('.address')?.getAttribute('aria-label')).toBe('bcrt1qnewest');
  expect(document.querySelector('.qr')?.getAttribute('src')).toContain('bcrt1qnewest');
});
