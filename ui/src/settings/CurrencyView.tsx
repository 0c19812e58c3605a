// The fiat currency for price display, or none.
import { api } from '../bridge/api';
import { t } from '../i18n/lang';
import { ErrorLine } from '../components/ErrorLine';
import type { ViewProps } from './view-props';

// Asked for prices when the chain server is an Electrum server.
const PRICE_HOST = 'mempool.space';
const CURRENCIES = ['', 'EUR', 'USD', 'CHF', 'GBP', 'CAD', 'AUD'] as const;

type Props = ViewProps & { fiat: string; onStatus: () => void; onFiat: () => void };

export function CurrencyView({ busy, error, runAction, fiat, onStatus, onFiat }: Props) {
  const choose = (code: string) =>
    runAction(async () => {
      await api.setFiat(code);
      onStatus();
      onFiat();
    });
  return (
    <div className="settings-form">
      <p className="lede">
        {t('Tarnovell zeigt den Wert deines Guthabens und deinen durchschnittlichen Kaufpreis. Kurse kommen vom eingestellten Esplora-Server, bei einem Electrum-Server von {host} (bei Tor jeweils über Tor). Gefragt wird nur nach der Stunde einer Zahlung, nie nach Adressen. Nur auf Mainnet.', { host: PRICE_HOST })}
      </p>
      <div className="seg wrap" role="group" aria-label={t('Währung')}>
        {CURRENCIES.map((code) => (
          <button type="button" key={code || 'off'} disabled={busy} aria-pressed={fiat === code} onClick={() => choose(code)}>
            {code || t('Aus')}
          </button>
        ))}
      </div>
      <p className="small">
        {t('Der Kaufpreis wird aus dem historischen Kurs zum Zeitpunkt jedes Eingangs berechnet (Durchschnittskosten-Methode).')}
      </p>
      <ErrorLine text={error} />
    </div>
  );
}
