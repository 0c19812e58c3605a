// The answer to the latest request: each request sent through one `Latest` makes the answers
// still awaited from the earlier ones stale, and a stale answer, or one arriving after the
// screen has gone, never settles, so the code after the await does not run.
import { useEffect, useState } from 'react';

export type Latest = {
  <T>(request: Promise<T>): Promise<T>;
  // An answer that counts as long as the screen shows, whatever was asked since (a queue the
  // shell hands out one item at a time).
  shown: <T>(request: Promise<T>) => Promise<T>;
  // Makes every answer still awaited stale, of both kinds (an effect's clean-up).
  drop: () => void;
  // While shut (the screen has gone) no answer settles.
  shut: () => void;
  open: () => void;
};

export function latestAnswers(): Latest {
  let sent = 0;
  let epoch = 0;
  let shown = true;
  const settleIf = <T,>(request: Promise<T>, current: () => boolean) =>
    new Promise<T>((resolve, reject) => {
      request.then(
        (value) => current() && resolve(value),
        (error: unknown) => current() && reject(error),
      );
    });
  const latest = <T,>(request: Promise<T>): Promise<T> => {
    const n = ++sent;
    const e = epoch;
    return settleIf(request, () => shown && n === sent && e === epoch);
  };
  latest.shown = <T,>(request: Promise<T>): Promise<T> => {
    const e = epoch;
    return settleIf(request, () => shown && e === epoch);
  };
  latest.drop = () => {
    epoch += 1;
  };
  latest.shut = () => {
    shown = false;
  };
  latest.open = () => {
    shown = true;
  };
  return latest;
}

// One `Latest` for the component's life; answers stop when it unmounts.
export function useLatestAnswer(): Latest {
  const [latest] = useState(latestAnswers);
  useEffect(() => {
    latest.open();
    return latest.shut;
  }, [latest]);
  return latest;
}
