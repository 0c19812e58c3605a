// The wallet screen while the wallet is unlocked: the active account's balance, its transactions,
// coins and jars, and the buttons that open the sheets. It drives the chain data (sync every
// minute, fiat, jars, inclusion proofs), turns changes between two views into notifications and
// keeps one sheet at a time.
import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../bridge/api';
import { onAppEvent } from '../bridge/events';
import { sendMacEvent, syncMacUi, takeOpened } from '../bridge/mac-ui';
import { macMode } from '../bridge/shell';
import { t, type Language } from '../i18n/lang';
import { describeError } from '../i18n/errors';
import { Icon } from '../components/Icon';
import { useToast } from '../components/Toasts';
import { formatAmount, formatFiat, formatNumber } from '../format/amount';
import { accountKindText, accountName, hardwareDevice } from '../format/names';
import { isWide, onWideChange } from '../app/zoom';
import { SettingsSheet } from '../settings/SettingsSheet';
import { ReceiveSheet } from '../receive/ReceiveSheet';
import { TxSheet } from '../tx/TxSheet';
import { CoinsTab } from '../coins/CoinsTab';
import { JarsTab } from '../jars/JarsTab';
import { SendSheet } from '../send/SendSheet';
import { PsbtSheet } from '../psbt/PsbtSheet';
import { AccountsSheet } from '../accounts/AccountsSheet';
import { BlocksSheet } from '../blocks/BlocksSheet';
import { CoinSheet } from '../coins/CoinSheet';
import { CommandSheet } from '../ask/CommandSheet';
import type { Action } from '../ask/answers';
import { HelpSheet } from '../help/HelpSheet';
import { BalanceOverview } from './BalanceOverview';
import { TxList } from './TxList';
import { changeOf, type Baseline } from './changes';
import { crossedMilestone } from './milestones';
import { randomSlogan } from '../i18n/slogans';
import { nextUnitMode } from './units';
import { canSend, isHeirView, isShared, type UnitMode } from './view';
import type { AccountEntry, AppStatus, Tx, WalletView } from '../bridge/replies';
import { useLatestAnswer } from '../bridge/latest-answer';
import { useFiat } from './use-fiat';
import { useFailedProofs } from './use-proofs';
import { useWalletSync } from './use-wallet-sync';
import { useCurrent } from '../components/use-current';

type Props = {
  status: AppStatus;
  language: Language;
  changeLanguage: (id: Language) => void;
  lockNow: () => void;
  onWiped: () => void;
  refreshStatus: () => void;
  // Opens the send sheet with an optional recipient (address or payment link) and amount.
};

type Sheet =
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
type Tab = 'tx' | 'coins' | 'jars';

const JARS_EVERY_MS = 600_000;

export function Home({ status, language, changeLanguage, lockNow, onWiped, refreshStatus }: Props) {
  const toast = useToast();
  const [sheet, setSheet] = useState<Sheet | null>(null);
  const sheetRef = useCurrent(sheet);
  const [tab, setTab] = useState<Tab>('tx');
  const [hidden, setHidden] = useState(false);
  const [unitMode, setUnitMode] = useState<UnitMode>(status.unit === 'btc' ? 'btc' : 'sats');
  const [wide, setWide] = useState(isWide);
  const [accounts, setAccounts] = useState<AccountEntry[]>([]);
  const baseline = useRef<Baseline | null>(null);
  const answers = useLatestAnswer();
  const accountList = useLatestAnswer();

  const notify = useCallback(
    (v: WalletView) => {
      const change = changeOf(baseline.current, v, crossedMilestone);
      baseline.current = change.baseline;
      if (change.event) sendMacEvent(change.event);
      const n = change.notice;
      if (n?.kind === 'goal') toast(t('Ziel erreicht: {n} ist voll. Stay humble, stack sats.', { n: n.name }));
      else if (n?.kind === 'milestone')
        toast(t('Meilenstein: {m} im Stack. Stay humble, stack sats.', { m: formatAmount(n.milestone) }));
      else if (n?.kind === 'incoming') toast(t('+{a} eingegangen. Willkommen im Stack.', { a: formatAmount(n.sum) }));
    },
    [toast],
  );

  const chain = useWalletSync({
    showBlocks: status.show_blocks,
    onSynced: notify,
    onSwitched: () => {
      baseline.current = null;
      setTab('tx');
      fiat.forgetDca();
    },
    afterSync: () => fiat.refreshFiat(),
    onLocked: lockNow,
    onError: toast,
  });
  const fiat = useFiat(chain.activeId);
  const { fiatView, refreshFiat } = fiat;
  const { walletView, setWalletView, recentBlocks, freshHeight, syncing, errorText, sync, takeOver, takeSwitched, switchAccount, rereadView } = chain;
  const failedProofs = useFailedProofs(walletView);

  const widget = status.mac?.widget === true;
  useEffect(() => {
    if (!widget) return;
    const run = () => api.syncJars().catch(() => {});
    run();
    const timer = setInterval(run, JARS_EVERY_MS);
    return () => clearInterval(timer);
  }, [widget]);

  // The unit follows the settings unless the balance shows fiat.
  const [settingsUnit, setSettingsUnit] = useState(status.unit);
  if (settingsUnit !== status.unit) {
    setSettingsUnit(status.unit);
    setUnitMode((m) => (m === 'fiat' ? m : status.unit === 'btc' ? 'btc' : 'sats'));
  }

  const storeUnit = useCallback(
    (unit: 'sats' | 'btc') => {
      api
        .setPreferences(null, null, unit, null)
        .catch(() => {})
        .then(refreshStatus);
    },
    [refreshStatus],
  );

  const cycleUnit = () => {
    const next = nextUnitMode(unitMode, fiatView !== null);
    setUnitMode(next);
    if (next === 'fiat') toast(t('Fiat-Ansicht. Nur zum Vergleichen.'));
    else storeUnit(next);
  };

  const heir = isHeirView(walletView);
  const sendable = canSend(walletView);
  const openReceive = () => setSheet({ kind: 'receive' });
  const startSend = useCallback(
    (to: string | null, amount: number | null) => setSheet({ kind: 'send', to, amount }),
    [],
  );
  const openSend = (to: string | null = null) => startSend(to, null);
  // The settings act on the shown account, so they wait for its view.
  const openSettings = () => {
    if (walletView) setSheet({ kind: 'settings' });
  };
  const renew = async () => {
    try {
      const answer = await answers(api.receive(true, null, t('Erneuerung Zeitschloss')));
      setSheet({ kind: 'refresh', address: answer.address });
    } catch (e) {
      toast(describeError(e));
    }
  };
  const hideBlocks = () => {
    setSheet(null);
    api
      .setPreferences(null, false, null, null)
      .catch(() => {})
      .then(refreshStatus);
  };

  // Menu items of the application menu and the tray; the handler sees the latest state.
  const menu = (id: string) => {
    switch (id) {
      case 'receive':
        if (!heir) openReceive();
        break;
      case 'send':
        if (sendable) openSend();
        else toast(t('Kein verfügbares Guthaben zum Senden'));
        break;
      case 'settings':
        openSettings();
        break;
      case 'accounts':
        setSheet({ kind: 'accounts' });
        break;
      case 'psbt':
        setSheet({ kind: 'psbt' });
        break;
      case 'ask':
        setSheet({ kind: 'ask' });
        break;
      case 'help':
        setSheet({ kind: 'help', topic: null });
        break;
      case 'refresh':
        sync(false);
        break;
      case 'hide-balance':
        setHidden((h) => !h);
        break;
      case 'unit-sats':
      case 'unit-btc': {
        const unit = id === 'unit-sats' ? 'sats' : 'btc';
        setUnitMode(unit);
        storeUnit(unit);
        break;
      }
    }
  };
  const onMenu = useCurrent(menu);
  useEffect(() => onAppEvent('menu', (id) => onMenu.current(String(id))), [onMenu]);
  // Ctrl+K anywhere and "/" outside text fields open the command sheet.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const target = e.target as HTMLElement | null;
      const typing = !!target && (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName));
      const ctrlK = (e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey && e.key.toLowerCase() === 'k';
      const slash = e.key === '/' && !e.ctrlKey && !e.metaKey && !e.altKey && !typing;
      if (!ctrlK && !slash) return;
      if (slash && sheetRef.current) return;
      e.preventDefault();
      setSheet({ kind: 'ask' });
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [sheetRef]);
  // A PSBT dropped on the window opens in the PSBT sheet; an open sheet is never replaced by it.
  useEffect(
    () =>
      onAppEvent('psbt-dropped', (text) => {
        if (sheetRef.current) toast(t('Schließe zuerst das offene Fenster, dann die PSBT-Datei erneut hineinziehen.'));
        else setSheet({ kind: 'psbt', text: String(text) });
      }),
    [toast, sheetRef],
  );

  // Payment links the application was opened with go to the send sheet, unless a sheet is open.
  useEffect(() => {
    const take = () =>
      answers.shown(takeOpened()).then((link) => {
        if (!link) return;
        if (sheetRef.current)
          toast(t('Zahlungslink ignoriert, weil gerade ein Fenster offen ist. Schließe es und klicke den Link erneut.'));
        else startSend(link, null);
      });
    take();
    return onAppEvent('opened', take);
  }, [startSend, toast, answers, sheetRef]);

  useEffect(() => syncMacUi({ hidden }), [hidden]);
  useEffect(() => {
    syncMacUi({
      block: recentBlocks[0] ? t('Block {n}', { n: formatNumber(recentBlocks[0].height) }) : null,
      price: fiatView ? `1 BTC = ${formatFiat(fiatView.price, fiatView.currency, 0)}` : null,
    });
  }, [recentBlocks, fiatView, language]);

  useEffect(() => onWideChange(setWide), []);

  // The side column's accounts, read again when the account or its balance changes.
  const total = walletView?.balance.total;
  const shownId = walletView?.account.id;
  useEffect(() => {
    if (!macMode || !wide) return;
    accountList(api.accounts()).then(
      (a) => Array.isArray(a?.accounts) && setAccounts(a.accounts),
      () => {},
    );
  }, [wide, shownId, total, accountList]);

  // What the command sheet's buttons and commands do on this screen.
  const onAsk = (action: Action) => {
    switch (action.kind) {
      case 'send':
        if (sendable) startSend(action.to, action.amount);
        else toast(t('Kein verfügbares Guthaben zum Senden'));
        break;
      case 'receive':
        if (!heir) openReceive();
        break;
      case 'open':
        setSheet({ kind: action.sheet });
        break;
      case 'help':
        setSheet({ kind: 'help', topic: action.topic });
        break;
      case 'tx':
        setSheet({ kind: 'tx', tx: action.tx });
        break;
      case 'coins':
        setTab('coins');
        setSheet(null);
        break;
      case 'lock':
        lockNow();
        break;
      case 'unit':
        setUnitMode(action.unit);
        storeUnit(action.unit);
        break;
    }
  };

  const tor = status.tor;
  const network = status.network;
  const account = walletView?.account;
  const name = account ? accountName(account) : '…';
  const coins = walletView?.utxos.length ?? 0;
  const mainAccount = account?.id === 'main';
  const shownTab: Tab = tab === 'jars' && !mainAccount ? 'tx' : tab;

  return (
    <div className={wide ? 'home wide-home' : 'home'}>
      {wide && (
        <aside className="side">
          <div className="wordmark small-mark">
            tarnovell<span>.</span>
          </div>
          <p className="eyebrow">{t('Konten')}</p>
          <div className="side-accounts">
            {accounts.map((a) => (
              <button
                type="button"
                key={a.id}
                className={a.id === shownId ? 'side-account active' : 'side-account'}
                aria-current={a.id === shownId}
                onClick={() => switchAccount(a.id)}
              >
                <span className="side-name">{accountName(a)}</span>
                <span className="small">{a.kind ? accountKindText(a.kind) : ''}</span>
                <span className="mono">{hidden ? '•••' : formatAmount(a.balance)}</span>
              </button>
            ))}
          </div>
          <button type="button" className="link side-add" onClick={() => setSheet({ kind: 'accounts' })}>
            {'+ '}
            {t('Konto hinzufügen')}
          </button>
          <footer className="side-foot mono">
            {recentBlocks[0] && <span>{t('Block {n}', { n: formatNumber(recentBlocks[0].height) })}</span>}
            {fiatView && <span>1 BTC = {formatFiat(fiatView.price, fiatView.currency, 0)}</span>}
          </footer>
        </aside>
      )}
      <header className="top">
        {wide ? (
          <div className="top-account">
            <b>{name}</b>
            <span className="small">{account ? accountKindText(account.kind) : ''}</span>
          </div>
        ) : (
          <div className="top-left">
            <button type="button" className="wordmark small-mark" onClick={() => toast(randomSlogan())}>
              tarnovell<span>.</span>
            </button>
            <button
              type="button"
              className="acct-pill"
              aria-label={t('Konto wechseln')}
              title={t('Konto wechseln')}
              onClick={() => setSheet({ kind: 'accounts' })}
            >
              {name}
            </button>
          </div>
        )}
        <div className="top-right">
          {network && network !== 'bitcoin' && (
            <span className="net-chip mono">{network.charAt(0).toUpperCase() + network.slice(1)}</span>
          )}
          {tor.state !== 'off' && <TorDot state={tor.state} progress={tor.progress} />}
          <button
            type="button"
            className="icon-btn corner"
            aria-label={t('Aktualisieren')}
            title={t('Aktualisieren')}
            disabled={syncing}
            onClick={() => sync(false)}
          >
            {syncing ? <span className="spin" /> : <Icon name="refresh" />}
          </button>
          <button
            type="button"
            className="icon-btn corner"
            aria-label={t('Einstellungen')}
            title={t('Einstellungen')}
            onClick={openSettings}
          >
            <Icon name="gear" />
          </button>
          <button type="button" className="icon-btn corner" aria-label={t('Sperren')} title={t('Sperren')} onClick={lockNow}>
            <Icon name="lock" />
          </button>
        </div>
      </header>
      <div className="scroll home-body">
        <section className="overview">
          <BalanceOverview
            view={walletView}
            blocks={recentBlocks}
            showBlocks={status.show_blocks}
            freshHeight={freshHeight}
            fiat={fiatView}
            hidden={hidden}
            unitMode={unitMode}
            failedProofs={failedProofs}
            errorText={errorText}
            wide={wide}
            onCycleUnit={cycleUnit}
            onToggleHidden={() => setHidden((h) => !h)}
            onSettings={openSettings}
            onBlocks={() => setSheet({ kind: 'blocks' })}
            onRenew={renew}
          />
          <div className="actions">
            <button type="button" className="btn btn-primary" disabled={heir} onClick={openReceive}>
              <Icon name="in" />
              {t('Empfangen')}
            </button>
            <button type="button" className="btn btn-line" disabled={!sendable} onClick={() => openSend()}>
              <Icon name="out" />
              {t('Senden')}
            </button>
          </div>
        </section>
        <section className="activity">
          <div className="tabs" role="tablist">
            <button type="button" role="tab" aria-selected={shownTab === 'tx'} onClick={() => setTab('tx')}>
              {t('Aktivität')}
            </button>
            <button type="button" role="tab" aria-selected={shownTab === 'coins'} onClick={() => setTab('coins')}>
              {t('Coins')}
              {coins > 0 ? ` (${coins})` : ''}
            </button>
            {mainAccount && (
              <button type="button" role="tab" aria-selected={shownTab === 'jars'} onClick={() => setTab('jars')}>
                {t('Töpfe')}
              </button>
            )}
          </div>
          {shownTab === 'tx' && (
            <TxList
              view={walletView}
              heir={heir}
              explorer={status.explorer || null}
              onOpen={(tx) => setSheet({ kind: 'tx', tx })}
              onReceive={openReceive}
            />
          )}
          {shownTab === 'coins' && walletView && <CoinsTab view={walletView} onView={setWalletView} onOpen={(outpoint) => setSheet({ kind: 'coin', outpoint })} />}
          {shownTab === 'jars' && <JarsTab onOpen={switchAccount} />}
        </section>
      </div>
      {sheet?.kind === 'receive' && (
        <ReceiveSheet
          shared={isShared(walletView)}
          device={hardwareDevice(account?.kind)}
          onClose={() => setSheet(null)}
        />
      )}
      {sheet?.kind === 'tx' && (
        <TxSheet
          tx={sheet.tx}
          explorer={status.explorer || null}
          onClose={() => setSheet(null)}
          onChanged={takeOver}
          onBumped={() => {
            rereadView();
            toast(t('Gebühr erhöht'));
          }}
        />
      )}
      {sheet?.kind === 'send' && walletView && (
        <SendSheet
          view={walletView}
          explorer={status.explorer || null}
          price={fiatView?.price ?? null}
          currency={fiatView?.currency ?? null}
          initialTo={sheet.to ?? undefined}
          initialAmount={sheet.amount}
          onClose={() => setSheet(null)}
          onSent={rereadView}
        />
      )}
      {sheet?.kind === 'refresh' && walletView && (
        <SendSheet
          view={walletView}
          explorer={status.explorer || null}
          price={fiatView?.price ?? null}
          currency={fiatView?.currency ?? null}
          initialTo={sheet.address}
          initialMax
          title={t('Zeitschloss erneuern')}
          onClose={() => setSheet(null)}
          onSent={rereadView}
        />
      )}
      {sheet?.kind === 'psbt' && (
        <PsbtSheet
          initialText={sheet.text}
          explorer={status.explorer || null}
          onClose={() => setSheet(null)}
          onSent={rereadView}
        />
      )}
      {sheet?.kind === 'accounts' && <AccountsSheet onClose={() => setSheet(null)} onSwitched={(v) => takeSwitched(v ?? null)} />}
      {sheet?.kind === 'blocks' && <BlocksSheet blocks={recentBlocks} onClose={() => setSheet(null)} onHide={hideBlocks} />}
      {sheet?.kind === 'coin' && walletView && <ShownCoin view={walletView} outpoint={sheet.outpoint} onView={setWalletView} onClose={() => setSheet(null)} />}
      {sheet?.kind === 'ask' && (
        <CommandSheet
          context={{
            view: walletView,
            fiat: fiatView,
            status,
            unit: unitMode === 'btc' ? 'btc' : 'sats',
            fees: () => api.fees(),
          }}
          onAction={onAsk}
          onClose={() => setSheet(null)}
        />
      )}
      {sheet?.kind === 'help' && <HelpSheet initial={sheet.topic} onClose={() => setSheet(null)} />}
      {sheet?.kind === 'settings' && walletView && (
        <SettingsSheet
          status={status}
          view={walletView}
          language={language}
          changeLanguage={changeLanguage}
          onClose={() => setSheet(null)}
          onWiped={onWiped}
          onStatus={refreshStatus}
          onOpenPsbt={() => setSheet({ kind: 'psbt' })}
          onOpenHelp={() => setSheet({ kind: 'help', topic: null })}
          onFiat={refreshFiat}
          onSwitched={() => takeSwitched(null)}
          onLocked={lockNow}
        />
      )}
    </div>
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

function TorDot({ state, progress }: { state: string; progress?: number }) {
  const label =
    state === 'ready'
      ? t('Über Tor verbunden')
      : state === 'starting'
        ? t('Tor verbindet ({p} %)', { p: progress ?? 0 })
        : t('Tor nicht verfügbar');
  return (
    <span className={`tor-dot ${state}`} title={label} aria-label={label} role="img">
      <Icon name="onion" />
    </span>
  );
}
