// Three suggested fee rates and a field of one's own; also used by the fee bump.
import { t } from '../i18n/lang';
import { formatNumber } from '../format/amount';
import type { Speed } from './compose';
import type { FeeRates } from '../bridge/replies';

const SPEEDS: Array<{ id: Exclude<Speed, 'custom'>; name: string; time: string }> = [
  { id: 'fast', name: 'Schnell', time: '~10 Min.' },
  { id: 'normal', name: 'Normal', time: '~1 Std.' },
  { id: 'slow', name: 'Sparsam', time: '~1 Tag' },
];

type Props = {
  rates: FeeRates | null;
  speed: Speed;
  onSpeed: (speed: Speed) => void;
  custom: string;
  onCustom: (text: string) => void;
};

export function FeePicker({ rates, speed, onSpeed, custom, onCustom }: Props) {
  return (
    <div className="field fee-picker">
      <span className="label">{t('Gebühr')}</span>
      <div className="seg">
        {SPEEDS.map((s) => (
          <button type="button" key={s.id} aria-pressed={speed === s.id} disabled={!rates} onClick={() => onSpeed(s.id)}>
            <span>{t(s.name)}</span>
            <small>{rates ? `${formatNumber(rates[s.id])} sat/vB` : '…'}</small>
            <small>{t(s.time)}</small>
          </button>
        ))}
      </div>
      <div className="input-row">
        <input
          className={speed === 'custom' ? 'input custom-fee chosen' : 'input custom-fee'}
          inputMode="decimal"
          aria-label={t('Eigene Gebühr')}
          placeholder={t('Eigene Gebühr')}
          value={custom}
          onFocus={() => onSpeed('custom')}
          onChange={(e) => {
            onSpeed('custom');
            onCustom(e.target.value);
          }}
        />
        <span className="suffix unit-suffix">sat/vB</span>
      </div>
    </div>
  );
}
