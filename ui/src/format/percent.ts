// A percentage as the price and profit lines show it: a sign, at most one decimal, " %".
import { locale } from '../i18n/lang';

export function signedPercent(pct: number): string {
  const text = new Intl.NumberFormat(locale(), { maximumFractionDigits: 1 }).format(Math.abs(pct));
  return `${pct < 0 ? '\u2212' : '+'}${text} %`;
}
