// A recipient field's text read by the core 250 ms after the last change. The answer counts only
// for the text it was asked for, so an edited field never sends to the address it held before.
import { useEffect, useState } from 'react';
import { api } from '../bridge/api';
import { describeError } from '../i18n/errors';
import { nonBitcoinHint } from './recipient-hint';
import type { ParsedRecipient } from '../bridge/replies';

export const PARSE_DELAY_MS = 250;

type Reading = { text: string; parsed: ParsedRecipient | null; error: string };

export function useRecipient(text: string, onParsed?: (r: ParsedRecipient) => void) {
  const [reading, setReading] = useState<Reading>({ text: '', parsed: null, error: '' });
  useEffect(() => {
    if (text.trim() === '') return;
    let live = true;
    const timer = setTimeout(() => {
      api.parseRecipient(text).then(
        (r: ParsedRecipient) => {
          if (!live) return;
          setReading({ text, parsed: r, error: '' });
          onParsed?.(r);
        },
        (err) => {
          if (live) setReading({ text, parsed: null, error: nonBitcoinHint(text) ?? describeError(err) });
        },
      );
    }, PARSE_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
    // onParsed is read when the answer comes, not a reason to ask again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [text]);
  const current = text.trim() !== '' && reading.text === text;
  return { parsed: current ? reading.parsed : null, error: current ? reading.error : '' };
}
