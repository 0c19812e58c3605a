// The texts of one transaction row.
import { t } from '../i18n/lang';
import { relativeTime } from '../format/text';
import type { Tx } from '../bridge/replies';

export type TxRowText = { incoming: boolean; pending: boolean; title: string; subtitle: string };

export function txRowText(tx: Tx, now = Date.now()): TxRowText {
  const incoming = tx.delta >= 0;
  const pending = tx.confirmations === 0;
  const status = pending
    ? t('Unbestätigt')
    : tx.confirmations < 6
      ? t('{n} von 6 Bestätigungen', { n: tx.confirmations })
      : relativeTime(tx.time, now);
  const kind = incoming ? t('Empfangen|tx') : t('Gesendet');
  return tx.label
    ? { incoming, pending, title: tx.label, subtitle: `${kind}, ${status}` }
    : { incoming, pending, title: kind, subtitle: status };
}
