// The translation table: German source text (optionally "|" and a context word) → English.
import { askTexts } from './ask-texts';
import { coreTexts, shellTexts } from './core-texts';
import { screenTexts } from './screen-texts';
import { sendTexts } from './send-texts';
import { accountTexts } from './account-texts';

export const table: Record<string, string> = {
  ...screenTexts,
  ...sendTexts,
  ...accountTexts,
  ...askTexts,
  ...coreTexts,
  ...shellTexts,
};
