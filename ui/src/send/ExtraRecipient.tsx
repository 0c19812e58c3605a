// A further recipient of the same payment: its own address field, read like the first, and an
// amount in the form's unit.
import { useEffect } from 'react';
import { t } from '../i18n/lang';
import type { Unit } from '../format/amount';
import { groupsOfFour } from '../format/text';
import { extraAmount, type Extra } from './compose';
import { useRecipient } from './use-recipient';

type Props = { extra: Extra; n: number; unit: Unit; onChange: (patch: Partial<Extra>) => void; onRemove: () => void };

export function ExtraRecipient({ extra, n, unit, onChange, onRemove }: Props) {
  const { parsed, error } = useRecipient(extra.to);
  const address = parsed?.address ?? null;
  useEffect(() => {
    if (address !== extra.address || error !== extra.err) onChange({ address, err: error });
  });
  const badAmount = extra.amount.trim() !== '' && extraAmount(extra, unit) === null;
  const label = t('Empfänger {n}', { n });
  return (
    <div className="field extra-recipient">
      <div className="field-head">
        <span className="label">{label}</span>
        <button type="button" className="link small" onClick={onRemove}>
          {t('Entfernen')}
        </button>
      </div>
      <textarea
        className="input mono address-input"
        rows={2}
        aria-label={label}
        placeholder="bc1…"
        spellCheck={false}
        autoCapitalize="off"
        autoCorrect="off"
        value={extra.to}
        onChange={(e) => onChange({ to: e.target.value })}
      />
      {error ? <p className="err">{error}</p> : address && <p className="small mono groups">{groupsOfFour(address).join(' ')}</p>}
      <div className="input-row">
        <input
          className="input"
          inputMode="decimal"
          aria-label={t('Betrag für Empfänger {n}', { n })}
          placeholder={unit === 'btc' ? '0.00 000 000' : '0'}
          value={extra.amount}
          onChange={(e) => onChange({ amount: e.target.value })}
        />
        <span className="suffix unit-suffix">{unit === 'btc' ? 'BTC' : 'sats'}</span>
      </div>
      {badAmount && <p className="err">{t('Ungültiger Betrag')}</p>}
    </div>
  );
}
