import { expect, test } from 'vitest';
import { zoomFor } from '../src/app/zoom';
import { serverDetail } from '../src/settings/server-detail';
import { toastDuration } from '../src/components/Toasts';
import { answers, checkPositions } from '../src/onboarding/picks';

test.each([
  [1000, 860, true, 1],
  [1440, 1600, true, 1.6],
  [520, 600, false, 1],
  [780, 1290, false, 1.5],
  [3000, 3000, true, 1.8],
])('window %i × %i: wide %s, zoom %f', (w, h, wide, zoom) => {
  expect(zoomFor(w, h)).toEqual({ wide, zoom });
});

test('a toast stays 2.2 s plus 45 ms a character, at most 6 s', () => {
  expect(toastDuration('x'.repeat(20))).toBe(3100);
  expect(toastDuration('x'.repeat(200))).toBe(6000);
});

test('check positions and answers are distinct even when the random source repeats', () => {
  // Each value comes twice, and 19 is 7 again modulo 12.
  let n = 0;
  const values = [7, 7, 19, 19, 3, 3, 100, 100, 200, 200, 300, 300];
  const repeating = (count: number) => Uint32Array.from({ length: count }, () => values[n++ % values.length]);
  expect(checkPositions(12, repeating)).toEqual([3, 4, 7]);
  n = 0;
  const list = Array.from({ length: 2048 }, (_, i) => `w${String(i).padStart(4, '0')}`);
  const picked = answers('w0100', list, repeating);
  expect(new Set(picked).size).toBe(6);
  expect(picked).toContain('w0100');
  expect(picked).toEqual([...picked].sort());
});

test.each([
  ['ssl://node.local:50002', 'node.local:50002'],
  ['https://mempool.space/signet/api', 'mempool.space'],
  ['https://a-very-long-host-name.example.org/api', 'a-very-long-host-name.ex'],
  [null, '-'],
  ['not a url', ''],
])('the server entry shows %s as %j', (server, detail) => {
  expect(serverDetail(server)).toBe(detail);
});
