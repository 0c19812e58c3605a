// The coins a payment may spend, chosen by the user; nothing chosen leaves it to the wallet.
import { t } from '../i18n/lang';
import { formatSats } from '../format/amount';
import { CoinRow } from '../coins/CoinRow';
import type { Coin } from '../bridge/replies';

type Props = { coins: Coin[]; tip: number; selected: string[]; onChange: (selected: string[]) => void };

export function CoinPicker({ coins, tip, selected, onChange }: Props) {
  const sum = coins.filter((c) => selected.includes(c.outpoint)).reduce((s, c) => s + c.value, 0);
  const toggle = (outpoint: string) =>
    onChange(selected.includes(outpoint) ? selected.filter((o) => o !== outpoint) : [...selected, outpoint]);
  return (
    <div className="field coin-picker">
      <span className="label">{t('Coins für diese Zahlung')}</span>
      <div className="coin-list">
        {coins.map((c) => (
          <CoinRow key={c.outpoint} coin={c} tip={tip} selected={selected.includes(c.outpoint)} onToggle={() => toggle(c.outpoint)} />
        ))}
      </div>
      <p className="small">
        {selected.length > 0
          ? t('{n} ausgewählt, {a}', { n: selected.length, a: formatSats(sum) })
          : t('Keine Auswahl: Tarnovell wählt automatisch.')}
      </p>
    </div>
  );
}
