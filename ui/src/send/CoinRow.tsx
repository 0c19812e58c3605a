// One coin of the account: opened from the coins list, or toggled in the send form's picker.
import type { MouseEvent } from 'react';
import { t } from '../i18n/lang';
import { formatNumber, formatSats } from '../format/amount';
import { shortId } from '../format/text';
import { Icon } from '../components/Icon';
import type { Coin } from '../bridge/replies';

export function coinStatus(coin: Coin, tip: number): string {
  let text = coin.change ? t('Wechselgeld') : t('Eingang');
  const n = coin.confirmations;
  text += ', ' + (n === 0 ? t('Unbestätigt') : n < 6 ? t('{n} Bestätigungen', { n }) : t('Bestätigt'));
  if (coin.heir_from != null && coin.heir_from > tip + 1)
    text += t(', Erbe ab Block {h}', { h: formatNumber(coin.heir_from) });
  return text;
}

type Props = {
  coin: Coin;
  tip: number;
  onOpen?: () => void;
  selected?: boolean;
  onToggle?: () => void;
  onMenu?: (e: MouseEvent) => void;
};

export function CoinRow({ coin, tip, onOpen, selected, onToggle, onMenu }: Props) {
  const picking = onToggle !== undefined;
  return (
    <button
      type="button"
      className={coin.frozen ? 'tx coin frozen' : 'tx coin'}
      aria-pressed={picking ? !!selected : undefined}
      onClick={picking ? onToggle : onOpen}
      onContextMenu={onMenu}
    >
      <span className={picking ? (selected ? 'coin-mark on' : 'coin-mark') : 'coin-icon'}>
        {picking ? selected && <Icon name="checkSmall" /> : <Icon name={coin.frozen ? 'snow' : 'coin'} />}
      </span>
      <span className="coin-main">
        <span className="coin-title">{coin.label || shortId(coin.address)}</span>
        <span className="coin-sub">{coin.frozen ? t('Eingefroren') : coinStatus(coin, tip)}</span>
      </span>
      <span className="coin-value">{formatSats(coin.value)}</span>
    </button>
  );
}
