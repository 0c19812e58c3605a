// The one way a screen drops a late answer: only the latest request's answer settles, a "shown"
// one settles while the screen shows, and a clean-up or a gone screen drops everything awaited.
import { describe, expect, test } from 'vitest';
import { latestAnswers } from '../src/bridge/latest-answer';

type Outcome = { settled: string[] };

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe('latestAnswers', () => {
  test.each([
    { name: 'a newer request drops the older answer, whichever lands first', order: ['b', 'a'], expected: ['b'] },
    { name: 'an older answer landing first is dropped as well', order: ['a', 'b'], expected: ['b'] },
  ])('$name', async ({ order, expected }) => {
    const latest = latestAnswers();
    const out: Outcome = { settled: [] };
    const a = deferred<string>();
    const b = deferred<string>();
    latest(a.promise).then((v) => out.settled.push(v));
    latest(b.promise).then((v) => out.settled.push(v));
    for (const which of order) (which === 'a' ? a : b).resolve(which);
    await flush();
    expect(out.settled).toEqual(expected);
  });

  test('a failure follows the same rule: an older one is dropped, the latest one rejects', async () => {
    const latest = latestAnswers();
    const seen: string[] = [];
    const a = deferred<string>();
    const b = deferred<string>();
    latest(a.promise).catch((e) => seen.push(`a:${e}`));
    latest(b.promise).catch((e) => seen.push(`b:${e}`));
    a.reject('old');
    b.reject('new');
    await flush();
    expect(seen).toEqual(['b:new']);
  });

  test('a shown answer counts beside later requests; a clean-up drops both kinds, later requests count again', async () => {
    const latest = latestAnswers();
    const seen: string[] = [];
    const queued = deferred<string>();
    latest.shown(queued.promise).then((v) => seen.push(v));
    latest(Promise.resolve('latest')).then((v) => seen.push(v));
    queued.resolve('queued');
    await flush();
    expect(seen.sort()).toEqual(['latest', 'queued']);

    const late = deferred<string>();
    const lateShown = deferred<string>();
    latest(late.promise).then((v) => seen.push(v));
    latest.shown(lateShown.promise).then((v) => seen.push(v));
    latest.drop();
    late.resolve('late');
    lateShown.resolve('late shown');
    latest(Promise.resolve('after')).then((v) => seen.push(v));
    await flush();
    expect(seen).toEqual(['latest', 'queued', 'after']);
  });

  test('nothing settles once the screen has gone', async () => {
    const latest = latestAnswers();
    const seen: string[] = [];
    const a = deferred<string>();
    latest(a.promise).then((v) => seen.push(v));
    latest.shown(Promise.resolve('shown')).then((v) => seen.push(v));
    latest.shut();
    a.resolve('a');
    await flush();
    expect(seen).toEqual([]);
  });
});
