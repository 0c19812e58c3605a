// The price and cost average of the shown account, read again every five minutes; an answer
// for an account no longer shown is dropped.
import { useCallback, useEffect, useState, type MutableRefObject } from 'react';
import { api } from '../bridge/api';
import { useLatestAnswer } from '../bridge/latest-answer';
import type { FiatView } from '../bridge/replies';

const FIAT_EVERY_MS = 300_000;

export function useFiat(activeId: MutableRefObject<string | null>) {
  const [fiatView, setFiatView] = useState<FiatView | null>(null);
  const fiat = useLatestAnswer();
  const refreshFiat = useCallback(async () => {
    const id = activeId.current;
    const answer = await fiat(api.fiat(true).catch(() => null));
    if (activeId.current === id) setFiatView(answer);
  }, [activeId, fiat]);
  useEffect(() => {
    const timer = setInterval(refreshFiat, FIAT_EVERY_MS);
    return () => clearInterval(timer);
  }, [refreshFiat]);
  // A new account shows no cost average until its own answer is there.
  const forgetDca = useCallback(() => setFiatView((f) => f && { ...f, dca: null }), []);
  return { fiatView, refreshFiat, forgetDca };
}
