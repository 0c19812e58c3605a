// What the transaction sheet computes: its status line, the proof's text and the geometry of the
// flow diagram.
import { t } from '../i18n/lang';
import { signedPercent } from '../format/percent';

export type ProofState = 'checking' | 'proven' | 'weak' | 'failed' | 'unavailable';

export function proofText(state: ProofState): string {
  switch (state) {
    case 'checking':
      return t('Wird geprüft …');
    case 'proven':
      return t('Geprüft: steckt in einem echten Block');
    case 'weak':
      return t('Im Block enthalten (Proof of Work hier wenig aussagekräftig)');
    case 'failed':
      return t('Beweis passt nicht');
    case 'unavailable':
      return t('Gerade nicht prüfbar');
  }
}

// The proof state an answer of verify_tx gives: null leaves the row out.
export function proofState(answer: unknown): ProofState | null {
  return answer === 'proven' || answer === 'weak' || answer === 'failed' ? answer : null;
}

export function confirmationText(confirmations: number): string {
  if (confirmations === 0) return t('Unbestätigt');
  if (confirmations < 6) return t('{n} von 6 Bestätigungen', { n: confirmations });
  return t('Bestätigt');
}

// The change from the price then to the price now.
export const priceChange = (then: number, now: number): string => signedPercent((now / then - 1) * 100);

export const FLOW_ROW = 70;
export const FLOW_BOX = 62;

// The flow diagram: height H, the top offset of each column, and the y of entry `index` of a
// column of `count` boxes.
export function flowHeight(inputs: number, outputs: number): number {
  return FLOW_ROW * Math.max(inputs, outputs, 1);
}

export function columnTop(height: number, count: number): number {
  return (height - FLOW_ROW * count) / 2;
}

export function entryY(height: number, count: number, index: number): number {
  return columnTop(height, count) + FLOW_ROW * index + FLOW_BOX / 2;
}

export function inputCurve(height: number, count: number, index: number): string {
  const y = entryY(height, count, index);
  return `M0 ${y} C50 ${y} 50 ${height / 2} 50 ${height / 2}`;
}

export function outputCurve(height: number, count: number, index: number): string {
  const y = entryY(height, count, index);
  return `M50 ${height / 2} C50 ${height / 2} 50 ${y} 100 ${y}`;
}

export const shortAddress = (a: string) => `${a.slice(0, 8)}…${a.slice(-6)}`;
