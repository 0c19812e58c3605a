// The one sheet the home screen shows at a time, and what each one's answers do to the screen.
import { useEffect } from 'react';
import { api } from '../bridge/api';
import type { AppStatus, BlockSummary, FiatView, Tx, WalletView } from '../bridge/replies';
import { t, type Language } from '../i18n/lang';
import { useToast } from '../components/Toasts';
import { hardwareDevice } from '../format/names';
import { SettingsSheet } from '../settings/SettingsSheet';
import { ReceiveSheet } from '../receive/ReceiveSheet';
import { TxSheet } from '../tx/TxSheet';
import { SendSheet } from '../send/SendSheet';
import { PsbtSheet } from '../psbt/PsbtSheet';
import { AccountsSheet } from '../accounts/AccountsSheet';
import { BlocksSheet } from '../blocks/BlocksSheet';
import { CoinSheet } from '../coins/CoinSheet';
import { CommandSheet } from '../ask/CommandSheet';
import type { Action } from '../ask/answers';
import { HelpSheet } from '../help/HelpSheet';
import { isShared } from './view';

export type Sheet =
  | { kind: 'receive' }
  | { kind: 'tx'; tx: Tx }
  | { kind: 'settings' }
  | { kind: 'send'; to: string | null; amount: number | null }
  | { kind: 'psbt'; text?: string }
  | { kind: 'accounts' }
  | { kind: 'blocks' }
  | { kind: 'refresh'; address: string }
  | { kind: 'coin'; outpoint: string }
  | { kind: 'ask' }
  | { kind: 'help'; topic: string | null };

type Props = {
  sheet: Sheet;
  status: AppStatus;
  language: Language;
  changeLanguage: (id: Language) => void;
  view: WalletView | null;
  fiat: FiatView | null;
  blocks: BlockSummary[];
  unit: 'sats' | 'btc';
  onOpen: (sheet: Sheet) => void;
  onClose: () => void;
  // A view a sheet's command answered (a label, a frozen coin).
  onChanged: (view: WalletView) => void;
  onView: (view: WalletView) => void;
  // After a send or a bump: the stored view holds the new transaction.
  onReread: () => void;
  onSwitched: (view: WalletView | null) => void;
  onHideBlocks: () => void;
  onAsk: (action: Action) => void;
  onWiped: () => void;
  onStatus: () => void;
  onFiat: () => void;
  onLocked: () => void;
};

export function HomeSheets(props: Props) {
  const { sheet, status, language, changeLanguage, view, fiat, blocks, unit, onOpen, onClose, onChanged, onView, onReread } = props;
  const { onSwitched, onHideBlocks, onAsk, onWiped, onStatus, onFiat, onLocked } = props;
  const toast = useToast();
  return (
    <>
      {sheet.kind === 'receive' && (
        <ReceiveSheet
          shared={isShared(view)}
          device={hardwareDevice(view?.account.kind)}
          onClose={onClose}
        />
      )}
      {sheet.kind === 'tx' && (
        <TxSheet
          tx={sheet.tx}
          explorer={status.explorer || null}
          onClose={onClose}
          onChanged={onChanged}
          onBumped={() => {
            onReread();
            toast(t('Gebühr erhöht'));
          }}
        />
      )}
      {sheet.kind === 'send' && view && (
        <SendSheet
          view={view}
          explorer={status.explorer || null}
          price={fiat?.price ?? null}
          currency={fiat?.currency ?? null}
          initialTo={sheet.to ?? undefined}
          initialAmount={sheet.amount}
          onClose={onClose}
          onSent={onReread}
        />
      )}
      {sheet.kind === 'refresh' && view && (
        <SendSheet
          view={view}
          explorer={status.explorer || null}
          price={fiat?.price ?? null}
          currency={fiat?.currency ?? null}
          initialTo={sheet.address}
          initialMax
          title={t('Zeitschloss erneuern')}
          onClose={onClose}
          onSent={onReread}
        />
      )}
      {sheet.kind === 'psbt' && (
        <PsbtSheet
          initialText={sheet.text}
          explorer={status.explorer || null}
          onClose={onClose}
          onSent={onReread}
        />
      )}
      {sheet.kind === 'accounts' && <AccountsSheet onClose={onClose} onSwitched={(v) => onSwitched(v ?? null)} />}
      {sheet.kind === 'blocks' && <BlocksSheet blocks={blocks} onClose={onClose} onHide={onHideBlocks} />}
      {sheet.kind === 'coin' && view && <ShownCoin view={view} outpoint={sheet.outpoint} onView={onView} onClose={onClose} />}
      {sheet.kind === 'ask' && (
        <CommandSheet
          context={{
            view: view,
            fiat: fiat,
            status,
            unit,
            fees: () => api.fees(),
          }}
          onAction={onAsk}
          onClose={onClose}
        />
      )}
      {sheet.kind === 'help' && <HelpSheet initial={sheet.topic} onClose={onClose} />}
      {sheet.kind === 'settings' && view && (
        <SettingsSheet
          status={status}
          view={view}
          language={language}
          changeLanguage={changeLanguage}
          onClose={onClose}
          onWiped={onWiped}
          onStatus={onStatus}
          onOpenPsbt={() => onOpen({ kind: 'psbt' })}
          onOpenHelp={() => onOpen({ kind: 'help', topic: null })}
          onFiat={onFiat}
          onSwitched={() => onSwitched(null)}
          onLocked={onLocked}
        />
      )}
    </>
  );
}

// The coin sheet follows its coin through new views and closes when the coin is gone.
function ShownCoin({ view, outpoint, onView, onClose }: { view: WalletView; outpoint: string; onView: (v: WalletView) => void; onClose: () => void }) {
  const coin = view.utxos.find((c) => c.outpoint === outpoint);
  useEffect(() => {
    if (!coin) onClose();
  }, [coin, onClose]);
  return coin ? <CoinSheet coin={coin} onView={onView} onClose={onClose} /> : null;
}
