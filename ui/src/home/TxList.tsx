// The activity tab: one row per transaction of the view, or an empty box that points to receiving.
import { t } from '../i18n/lang';
import { Icon } from '../components/Icon';
import { copyText, useToast } from '../components/Toasts';
import { formatAmount } from '../format/amount';
import { openExternal, showContextMenu } from '../bridge/native';
import { EXPLORER_NAME, txPage } from '../tx/explorer';
import { txRowText } from './tx-row';
import type { Tx, WalletView } from '../bridge/replies';

type Props = { view: WalletView | null; heir: boolean; explorer: string | null; onOpen: (tx: Tx) => void; onReceive: () => void };

export function TxList({ view, heir, explorer, onOpen, onReceive }: Props) {
  const toast = useToast();
  if (!view) return null;
  if (view.txs.length === 0) {
    return (
      <div className="empty">
        {heir ? (
          <>
            <h2>{t('Noch keine Transaktionen')}</h2>
            <p className="small">{t('Sobald der Erblasser Coins einzahlt, erscheinen sie hier.')}</p>
          </>
        ) : (
          <>
            <h2>{t('Noch keine Sats gestackt')}</h2>
            <p className="small">
              {t('Hol dir deine Adresse und zieh deine Sats von der Börse ab. Not your keys, not your coins.')}
            </p>
            <button type="button" className="btn btn-line" onClick={onReceive}>
              {t('Adresse anzeigen')}
            </button>
          </>
        )}
      </div>
    );
  }
  return (
    <div className="tx-list">
      {view.txs.map((tx) => (
        <TxRow
          key={tx.txid}
          tx={tx}
          onOpen={() => onOpen(tx)}
          onMenu={(e) =>
            showContextMenu(e, [
              { text: t('Details anzeigen'), action: () => onOpen(tx) },
              null,
              {
                text: t('Transaktions-ID kopieren'),
                action: () => copyText(tx.txid, toast, t('Transaktions-ID kopiert')),
              },
              ...(explorer
                ? [
                    {
                      text: t('Auf {host} öffnen', { host: EXPLORER_NAME }),
                      action: () => {
                        openExternal(txPage(explorer, tx.txid)).catch(() => {});
                      },
                    },
                  ]
                : []),
            ])
          }
        />
      ))}
    </div>
  );
}

function TxRow({ tx, onOpen, onMenu }: { tx: Tx; onOpen: () => void; onMenu: (e: React.MouseEvent) => void }) {
  const text = txRowText(tx);
  return (
    <button type="button" className={`tx${text.incoming ? ' in' : ' out'}${text.pending ? ' pending' : ''}`} onClick={onOpen} onContextMenu={onMenu}>
      <span className="tx-icon">
        <Icon name={text.pending ? 'clock' : text.incoming ? 'in' : 'out'} />
      </span>
      <span className="tx-text">
        <span className="tx-title">{text.title}</span>
        <span className="tx-sub">{text.subtitle}</span>
      </span>
      <span className="tx-amount">
        {text.incoming ? '+' : '\u2212'}
        {formatAmount(tx.delta)}
      </span>
    </button>
  );
}
