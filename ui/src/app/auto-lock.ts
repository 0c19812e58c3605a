// The page's own idle lock: five minutes without a key, pointer or wheel input.
import { useEffect } from 'react';
import { useCurrent } from '../components/use-current';

export const IDLE_LIMIT_MS = 300_000;
export const IDLE_CHECK_MS = 5_000;

export function useAutoLock(active: boolean, onIdle: () => void): void {
  const idle = useCurrent(onIdle);
  useEffect(() => {
    if (!active) return;
    let last = Date.now();
    let fired = false;
    const input = () => {
      last = Date.now();
    };
    const check = () => {
      if (!fired && Date.now() - last >= IDLE_LIMIT_MS) {
        fired = true;
        idle.current();
      }
    };
    const events = ['pointerdown', 'keydown', 'wheel'] as const;
    events.forEach((e) => window.addEventListener(e, input, { capture: true, passive: true }));
    window.addEventListener('focus', check);
    document.addEventListener('visibilitychange', check);
    const timer = setInterval(check, IDLE_CHECK_MS);
    return () => {
      events.forEach((e) => window.removeEventListener(e, input, { capture: true }));
      window.removeEventListener('focus', check);
      document.removeEventListener('visibilitychange', check);
      clearInterval(timer);
    };
  }, [active, idle]);
}
