// The vault's spending paths that hold a key of this wallet; a later path opens only once its
// timelock has run out.
import { t } from '../i18n/lang';
import { formatSats } from '../format/amount';
import type { VaultPath } from '../bridge/replies';

type Props = { paths: VaultPath[]; value: number; onChange: (index: number) => void };

export function SpendingPath({ paths, value, onChange }: Props) {
  const own = paths.map((p, i) => ({ p, i })).filter(({ p }) => p.mine);
  if (own.length === 0) return null;
  return (
    <div className="field">
      <span className="label">{t('Ausgabeweg')}</span>
      <div className="seg">
        {own.map(({ p, i }) => (
          <button
            type="button"
            key={i}
            aria-pressed={value === i}
            disabled={i > 0 && !(p.blocks_left !== null && p.blocks_left <= 0)}
            onClick={() => onChange(i)}
          >
            <span>{i === 0 ? t('Normal') : t('Weg {n}', { n: i + 1 })}</span>
            <small>
              {t('{m} von {n} Signaturen', { m: p.threshold, n: p.keys })}
              {i > 0 && ` · ${formatSats(p.spendable)}`}
            </small>
          </button>
        ))}
      </div>
    </div>
  );
}
