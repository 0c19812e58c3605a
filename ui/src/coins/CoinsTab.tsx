// The coins tab: each unspent output of the account on its own row; a coin opens its sheet (held
// by the home screen, as every sheet), where it is labelled and frozen or thawed.
import { api } from '../bridge/api';
import { showContextMenu } from '../bridge/native';
import { t } from '../i18n/lang';
import { describeError } from '../i18n/errors';
import { copyText, useToast } from '../components/Toasts';
import { CoinRow } from './CoinRow';
import type { WalletView } from '../bridge/replies';

type Props = { view: WalletView; onView: (view: WalletView) => void; onOpen: (outpoint: string) => void };

export function CoinsTab({ view, onView, onOpen }: Props) {
  const toast = useToast();
  if (view.utxos.length === 0) {
    return <p className="empty small">{t('Noch keine Coins. Jeder Zahlungseingang wird hier ein eigener Coin.')}</p>;
  }
  return (
    <div className="tx-list">
      {view.utxos.map((coin) => (
        <CoinRow
          key={coin.outpoint}
          coin={coin}
          tip={view.tip_height}
          onOpen={() => onOpen(coin.outpoint)}
          onMenu={(e) =>
            showContextMenu(e, [
              { text: t('Details anzeigen'), action: () => onOpen(coin.outpoint) },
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
    </div>
  );
}
