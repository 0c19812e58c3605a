// @vitest-environment jsdom
// The automatic update check: its round of tries, and switching it off while a try is out.
import { act } from 'react';
import { createRoot, type Root as ReactRoot } from 'react-dom/client';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// Each check_update call waits for the test to settle it.
let pending: Array<{ resolve: (v: unknown) => void; reject: (e: unknown) => void }>;
let root: ReactRoot | null = null;
let container: HTMLElement;

beforeEach(() => {
  pending = [];
  vi.useFakeTimers();
  window.__TARNOVELL__ = {
    invoke: (cmd) => {
      if (cmd === 'check_update') return new Promise((resolve, reject) => pending.push({ resolve, reject }));
      return Promise.resolve(null);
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
  vi.useRealTimers();
});

async function watcher() {
  const { UpdateWatcher, useUpdate } = await import('../src/app/updates');
  const { Toasts } = await import('../src/components/Toasts');
  let shown: unknown = undefined;
  function Badge() {
    shown = useUpdate();
    return null;
  }
  const render = (autoUpdate: boolean) =>
    act(async () => {
      root ??= createRoot(container);
      root.render(<Toasts><UpdateWatcher autoUpdate={autoUpdate} /><Badge /></Toasts>);
    });
  return { render, shown: () => shown };
}

const advance = (ms: number) => act(async () => vi.advanceTimersByTime(ms));
const fail = () => act(async () => pending.at(-1)!.reject('Update-Server nicht erreichbar'));

test('an unreachable server is tried at 8 s and then four more times a minute apart', async () => {
  const w = await watcher();
  await w.render(true);
  await advance(7999);
  expect(pending).toHaveLength(0);
  for (let i = 1; i <= 5; i++) {
    await advance(i === 1 ? 1 : 60000);
    expect(pending).toHaveLength(i);
    await fail();
  }
  await advance(600000);
  expect(pending).toHaveLength(5);
});

test('switched off while a try is out: its failure starts no new try, its answer is not kept', async () => {
  const w = await watcher();
  await w.render(true);
  await advance(8000);
  expect(pending).toHaveLength(1);
  await w.render(false);
  await fail();
  await advance(600000);
  expect(pending).toHaveLength(1);

  // Switched on again: a new round, whose late answer after switching off is dropped too.
  await w.render(true);
  await advance(8000);
  expect(pending).toHaveLength(2);
  await w.render(false);
  await act(async () => pending[1].resolve({ version: '9.9.9', notes: null }));
  expect(w.shown()).toBeNull();
  await advance(600000);
  expect(pending).toHaveLength(2);
});
