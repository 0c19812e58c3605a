// A screen's one error line, read out when it changes.
import type { ReactNode } from 'react';

export function ErrorLine({ text }: { text: ReactNode }) {
  return (
    <p className="err" role="alert">
      {text}
    </p>
  );
}
