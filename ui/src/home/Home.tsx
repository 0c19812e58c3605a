// The home screen's frame: for now the lock and settings buttons over the wallet's name; the
// balance, transactions and sheets come with the wallet commands.
import { useEffect, useState } from 'react';
import { api } from '../bridge/api';
import { t, type Language } from '../i18n/lang';
import { Icon } from '../components/Icon';
import { SettingsSheet, type WalletViewPart } from '../settings/SettingsSheet';
import type { AppStatus } from '../app/status';
import { onAppEvent } from '../bridge/events';
import { SendSheet } from '../send/SendSheet';
import { PsbtSheet } from '../psbt/PsbtSheet';
import type { SendWalletView } from '../send/types';

type Props = {
  status: AppStatus;
  language: Language;
  changeLanguage: (id: Language) => void;
  lockNow: () => void;
  onWiped: () => void;
  refreshStatus: () => void;
};

export function Home({ status, language, changeLanguage, lockNow, onWiped, refreshStatus }: Props) {
  const [settings, setSettings] = useState(false);
  const [view, setView] = useState<WalletViewPart>(null);
  const [payment, setPayment] = useState<'send' | 'psbt' | null>(null);
  useEffect(() => {
    api.view().then(setView, () => {});
  }, []);
  useEffect(
    () =>
      onAppEvent('menu', (id) => {
        if (id === 'settings') setSettings(true);
      }),
    [],
  );
  return (
    <div className="home">
      <header className="home-head">
        <div className="wordmark small-mark">
          tarnovell<span>.</span>
        </div>
        <div className="home-actions">
          <button type="button" className="icon-btn corner" aria-label={t('Sperren')} onClick={lockNow}>
            <Icon name="lock" />
          </button>
          <button type="button" className="icon-btn corner" aria-label={t('Einstellungen')} onClick={() => setSettings(true)}>
            <Icon name="gear" />
          </button>
        </div>
      </header>
      <p className="lede">{t('Dieser Bereich kommt mit einer späteren Version.')}</p>
      {view && (
        <button type="button" className="btn btn-primary" onClick={() => setPayment('send')}>
          {t('Senden')}
        </button>
      )}
      {payment === 'send' && view && (
        <SendSheet view={view as SendWalletView} explorer={status.explorer} onClose={() => setPayment(null)}
          onSent={() => api.view().then(setView, () => {})} />
      )}
      {payment === 'psbt' && (
        <PsbtSheet explorer={status.explorer} onClose={() => setPayment(null)} onSent={() => api.view().then(setView, () => {})} />
      )}
      {settings && (
        <SettingsSheet
          status={status}
          view={view}
          language={language}
          changeLanguage={changeLanguage}
          onClose={() => setSettings(false)}
          onWiped={onWiped}
          onStatus={refreshStatus}
          onOpenPsbt={() => { setSettings(false); setPayment('psbt'); }}
          onOpenHelp={() => setSettings(false)}
          onFiat={() => {}}
          onSwitched={() => api.view().then(setView, () => {})}
          onLocked={lockNow}
        />
      )}
    </div>
  );
}
