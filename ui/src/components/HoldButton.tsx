// A button that fires only after being held for HOLD_MS; letting go earlier does nothing.
import { useEffect, useRef, useState, type CSSProperties, type KeyboardEvent } from 'react';
import { t } from '../i18n/lang';
import { useCurrent } from './use-current';

export const HOLD_MS = 1200;

type Props = { label: string; onDone: () => void; disabled?: boolean };

export function HoldButton({ label, onDone, disabled }: Props) {
  const [holding, setHolding] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const done = useCurrent(onDone);

  const stop = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    setHolding(false);
  };
  const start = () => {
    if (disabled || timer.current) return;
    setHolding(true);
    timer.current = setTimeout(() => {
      timer.current = null;
      setHolding(false);
      done.current();
    }, HOLD_MS);
  };
  useEffect(() => stop, []);

  const isKey = (e: KeyboardEvent) => e.key === ' ' || e.key === 'Enter';
  return (
    <button
      type="button"
      className={holding ? 'hold holding' : 'hold'}
      style={{ '--hold-ms': `${HOLD_MS}ms` } as CSSProperties}
      disabled={disabled}
      onPointerDown={start}
      onPointerUp={stop}
      onPointerLeave={stop}
      onPointerCancel={stop}
      onBlur={stop}
      onKeyDown={(e) => {
        if (!isKey(e)) return;
        e.preventDefault();
        if (!e.repeat) start();
      }}
      onKeyUp={(e) => {
        if (isKey(e)) stop();
      }}
    >
      <span className="fill" aria-hidden="true" />
      <span className="hold-label">{holding ? t('Halten …') : label}</span>
    </button>
  );
}
