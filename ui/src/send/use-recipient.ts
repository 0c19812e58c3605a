// A recipient field's text read by the core 250 ms after the last change. The answer counts only
// for the text it was asked for, so an edited field never sends to the address it held before.
import { useEffect, useState } from 'react';
import { api } from '../bridge/api';
import { describeError } from '../i18n/errors';
import { nonBitcoinHint } from './recipient-hint';
import type { ParsedRecipient } from '../bridge/replies';
import { useLatestAnswer } from '../bridge/latest-answer';
import { useCurrent } from '../components/use-current';

export const PARSE_DELAY_MS = 250;

type Reading = { text: string; parsed: ParsedRecipient | null; error: string };

export function useRecipient(text: string, onParsed?: (r: ParsedRecipient) => void) {
  const [reading, setReading] = useState<Reading>({ text: '', parsed: null, error: '' });
  const answers = useLatestAnswer();
  // Read when the answer comes, not a reason to ask again.
  const parsedNow = useCurrent(onParsed);
  useEffect(() => {
    if (text.trim() === '') return;
    const timer = setTimeout(() => {
      answers(api.parseRecipient(text)).then(
        (r) => {
          setReading({ text, parsed: r, error: '' });
          parsedNow.current?.(r);
        },
        (err: unknown) => setReading({ text, parsed: null, error: nonBitcoinHint(text) ?? describeError(err) }),
      );
    }, PARSE_DELAY_MS);
    return () => {
      answers.drop();
      clearTimeout(timer);
    };
  }, [text, answers, parsedNow]);
  const current = text.trim() !== '' && reading.text === text;
  return { parsed: current ? reading.parsed : null, error: current ? reading.error : '' };
}
