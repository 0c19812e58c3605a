// @vitest-environment jsdom
// The settings sheet's message and labels views against a stand-in shell: what is sent to the
// core, and how the views change with its answers.
import { act } from 'react';
import { createRoot, type Root as ReactRoot } from 'react-dom/client';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const status = {
  has_wallet: true, unlocked: true, network: 'regtest', server: null, explorer: null, tor: { state: 'off' },
  fiat: 'EUR', language: 'de', show_blocks: true, unit: 'sats', auto_update: null, ramp: false,
  touch_id: null, mac: null,
};
const ADDRESS = 'bcrt1qkz2dzjfhzpf9n7zwpxu9c5gl6qzd5xqx8hw6mn';

let calls: [string, Record<string, unknown>][];
let clipboard: string[];
let commands: Record<string, (args: Record<string, unknown>) => unknown>;
let root: ReactRoot | null = null;
let container: HTMLElement;

beforeEach(() => {
  calls = [];
  clipboard = [];
  commands = {};
  Object.defineProperty(navigator, 'clipboard', {
    configurable: true,
    value: { writeText: async (text: string) => void clipboard.push(text) },
  });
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
  container = document.createElement('div');
  document.body.append(container);
  vi.resetModules();
});

afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  container.remove();
});

const settle = () => act(async () => new Promise((r) => setTimeout(r, 10)));
const button = (text: string) =>
  [...container.querySelectorAll('button')].find((b) => b.textContent?.trim() === text) as HTMLButtonElement;
const field = (id: string) => container.querySelector<HTMLInputElement | HTMLTextAreaElement>(`#${id}`);

async function open(accountId: string, entryLabel = 'Nachricht signieren / prüfen') {
  const { SettingsSheet } = await import('../src/settings/SettingsSheet');
  const { Toasts } = await import('../src/components/Toasts');
  const noop = () => {};
  await act(async () => {
    root = createRoot(container);
    root.render(
      <Toasts><SettingsSheet status={status as never} view={{ account: { id: accountId, name: 'x', kind: { type: 'main' } } as never, network: 'regtest' }}
        language="de" changeLanguage={noop} onClose={noop} onWiped={noop} onStatus={noop} onOpenPsbt={noop}
        onOpenHelp={noop} onFiat={noop} onSwitched={noop} /></Toasts>,
    );
  });
  const entry = [...container.querySelectorAll('button.entry')].find((b) => b.firstElementChild?.textContent === entryLabel);
  await click(entry as HTMLButtonElement);
}

async function click(el: HTMLElement) {
  await act(async () => el.click());
  await settle();
}

async function type(el: HTMLInputElement | HTMLTextAreaElement | null, value: string) {
  if (!el) throw new Error('no such field');
  const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  await act(async () => {
    Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

test('signing: own address, the password goes once, the signature replaces the form until the mode changes', async () => {
  commands.receive = () => ({ address: ADDRESS, index: 0 });
  commands.sign_message = () => 'SIGNATURE==';
  await open('main');
  const sign = () => button('Signieren');
  expect(sign().getAttribute('aria-pressed')).toBe('true');
  await click(button('Meine'));
  expect(calls.find(([c]) => c === 'receive')?.[1]).toEqual({ fresh: false, amount: null, label: null });
  expect(field('msg-address')?.value).toBe(ADDRESS);
  await type(field('msg-text'), 'Hallo ');
  const submit = () => container.querySelector<HTMLButtonElement>('button[type="submit"]')!;
  await type(field('msg-password'), 'short');
  expect(submit().disabled).toBe(true);
  await type(field('msg-password'), 'quiet harbour lantern');
  expect(submit().disabled).toBe(false);
  await click(submit());
  expect(calls.find(([c]) => c === 'sign_message')?.[1])
    .toEqual({ password: 'quiet harbour lantern', address: ADDRESS, message: 'Hallo ' });
  expect(container.textContent).toContain('SIGNATURE==');
  expect(field('msg-password')).toBeNull();
  expect(container.querySelector('button[type="submit"]')).toBeNull();
  expect(button('Signatur kopieren')).toBeDefined();

  await click(button('Prüfen'));
  await click(button('Signieren'));
  expect(container.textContent).not.toContain('SIGNATURE==');
  expect(field('msg-password')?.value).toBe('');
  expect(submit()).not.toBeNull();
});

test('a refused signature shows the core text and keeps the fields', async () => {
  commands.sign_message = () => { throw 'Diese Adresse gehört nicht zu deiner Wallet'; };
  await open('main');
  await type(field('msg-address'), `  ${ADDRESS} \n`);
  expect(field('msg-address')?.value).toBe(ADDRESS);
  await type(field('msg-text'), 'm');
  await type(field('msg-password'), 'quiet harbour lantern');
  await click(container.querySelector<HTMLButtonElement>('button[type="submit"]')!);
  expect(container.querySelector('.err')?.textContent).toBe('Diese Adresse gehört nicht zu deiner Wallet');
  expect(field('msg-text')?.value).toBe('m');
});

test('verifying: the result shows until a field changes; a jar verifies but does not sign', async () => {
  let answer = true;
  commands.verify_message = () => answer;
  await open('a1b2c3d4e5f6');
  expect(container.textContent).toContain('Signieren geht nur im Hauptkonto. Wechsle oben das Konto.');
  expect(field('msg-address')).toBeNull();
  await click(button('Prüfen'));
  await type(field('msg-address'), ADDRESS);
  await type(field('msg-text'), 'Hallo');
  const submit = container.querySelector<HTMLButtonElement>('button[type="submit"]')!;
  expect(submit.disabled).toBe(true);
  await type(field('msg-signature'), 'SIG');
  await click(submit);
  expect(calls.find(([c]) => c === 'verify_message')?.[1]).toEqual({ address: ADDRESS, message: 'Hallo', signature: 'SIG' });
  expect(container.querySelector('.warn')?.textContent).toBe('Gültig: Die Nachricht wurde mit dieser Adresse signiert.');
  await type(field('msg-text'), 'Hallo!');
  expect(container.querySelector('.warn')).toBeNull();
  answer = false;
  await click(submit);
  expect(container.querySelector('.warn.danger')?.textContent).toBe('Ungültig: Signatur passt nicht zu Adresse und Nachricht.');
  await type(field('msg-signature'), 'SIG2');
  expect(container.querySelector('.warn')).toBeNull();
});

test('labels: copied out as the core gives them, pasted in with the count shown, then the menu', async () => {
  const text = '{"type":"tx","ref":"' + 'a'.repeat(64) + '","label":"Miete"}';
  commands.export_labels = () => text;
  commands.import_labels = (args) => {
    if (args.text === 'kaputt') throw 'Keine gültige BIP329-Datei';
    return 3;
  };
  await open('main', 'Labels exportieren / importieren');
  await click(button('Labels kopieren'));
  expect(clipboard).toEqual([text]);
  expect(document.body.textContent).toContain('Labels kopiert');
  const submit = () => container.querySelector<HTMLButtonElement>('button[type="submit"]')!;
  await type(field('labels-text'), '  \n ');
  expect(submit().disabled).toBe(true);
  await type(field('labels-text'), 'kaputt');
  await click(submit());
  expect(container.querySelector('.err')?.textContent).toBe('Keine gültige BIP329-Datei');
  expect(field('labels-text')?.value).toBe('kaputt');
  await type(field('labels-text'), text);
  await click(submit());
  expect(calls.filter(([c]) => c === 'import_labels').map(([, a]) => a)).toEqual([{ text: 'kaputt' }, { text }]);
  expect(document.body.textContent).toContain('3 Labels übernommen');
  expect(field('labels-text')).toBeNull();
  expect(container.textContent).toContain('Nachricht signieren / prüfen');
});
