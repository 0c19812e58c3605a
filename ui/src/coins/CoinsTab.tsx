// The coins tab: each unspent output of the account on its own row; a coin opens its sheet, where
// it is labelled and frozen or thawed.
import { useState } from 'react';
import { api } from '../bridge/api';
import { showContextMenu } from '../bridge/native';
import { t } from '../i18n/lang';
import { describeError } from '../i18n/errors';
import { copyText, useToast } from '../components/Toasts';
import type { WalletView } from '../home/view';
import { CoinRow } from './CoinRow';
import { CoinSheet } from './CoinSheet';

type Props = { view: WalletView; onView: (view: WalletView) => void };

export function CoinsTab({ view, onView }: Props) {
  const toast = useToast();
  const [open, setOpen] = useState<string | null>(null);
  if (view.utxos.length === 0) {
    return <p className="empty small">{t('Noch keine Coins. Jeder Zahlungseingang wird hier ein eigener Coin.')}</p>;
  }
  // The sheet follows its coin through new views and closes when the coin is gone.
  const shown = open === null ? null : (view.utxos.find((c) => c.outpoint === open) ?? null);
  return (
    <div className="tx-list">
      {view.utxos.map((coin) => (
        <CoinRow
          key={coin.outpoint}
          coin={coin}
          tip={view.tip_height}
          onOpen={() => setOpen(coin.outpoint)}
          onMenu={(e) =>
            showContextMenu(e, [
              { text: t('Details anzeigen'), action: () => setOpen(coin.outpoint) },
              {
                text: coin.frozen ? t('Auftauen') : t('Einfrieren'),
                action: () =>
                  api.setFrozen(coin.outpoint, !coin.frozen).then(onView, (err) => toast(describeError(err))),
              },
              null,
              { text: t('Adresse kopieren'), action: () => copyText(coin.address, toast, t('Adresse kopiert')) },
            ])
          }
        />
      ))}
      {shown && <CoinSheet coin={shown} onView={onView} onClose={() => setOpen(null)} />}
    </div>
  );
}
