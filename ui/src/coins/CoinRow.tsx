// One coin as a row: opens its sheet, or in the send sheet's picker toggles its selection.
import type { MouseEvent } from 'react';
import { t } from '../i18n/lang';
import { Icon } from '../components/Icon';
import { formatSats } from '../format/amount';
import { coinStatus, coinTitle } from './coin-status';
import type { Coin } from '../bridge/replies';

type Props = {
  coin: Coin;
  tip: number;
  onOpen?: () => void;
  selected?: boolean;
  onToggle?: () => void;
  onMenu?: (e: MouseEvent) => void;
};

export function CoinRow({ coin, tip, onOpen, selected = false, onToggle, onMenu }: Props) {
  const picking = onToggle !== undefined;
  return (
    <button
      type="button"
      className={`tx coin${coin.frozen ? ' frozen' : ''}`}
      aria-pressed={picking ? selected : undefined}
      onClick={picking ? onToggle : onOpen}
      onContextMenu={onMenu}
    >
      <span className={`tx-icon${picking && selected ? ' picked' : ''}`}>
        {picking ? (
          selected ? <Icon name="checkSmall" /> : <span className="pick-box" />
        ) : (
          <Icon name={coin.frozen ? 'snow' : 'coin'} />
        )}
      </span>
      <span className="tx-text">
        <span className="tx-title">{coinTitle(coin)}</span>
        <span className="tx-sub">{coin.frozen ? t('Eingefroren') : coinStatus(coin, tip)}</span>
      </span>
      <span className="tx-amount">{formatSats(coin.value)}</span>
    </button>
  );
}
