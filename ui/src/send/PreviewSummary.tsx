// A prepared transaction as the user checks it: how much, to whom, and what it costs.
import { t } from '../i18n/lang';
import { displayUnit, formatAmount, formatFiat, formatNumber, formatSats, SATS_PER_BTC } from '../format/amount';
import { groupsOfFour } from '../format/text';
import { Amount } from '../components/Amount';
import { Icon } from '../components/Icon';
import type { TxPreview } from '../bridge/replies';

type Props = { preview: TxPreview; price?: number | null; currency?: string | null };

export function fiatValue(sats: number, price?: number | null, currency?: string | null): string | null {
  if (!price || !currency) return null;
  return formatFiat((sats / SATS_PER_BTC) * price, currency);
}

function Address({ address }: { address: string }) {
  return <p className="address selectable">{groupsOfFour(address).join(' ')}</p>;
}

export function PreviewSummary({ preview: p, price, currency }: Props) {
  const unit = displayUnit();
  const fiat = fiatValue(p.amount, price, currency);
  const n = p.recipients.length;
  return (
    <div className="preview">
      <div className="preview-head">
        <span className="eyebrow">{p.is_bump ? t('Neue Gebühr für') : t('Du sendest')}</span>
        <Amount sats={p.amount} in={unit} unit max={44} />
        <p className="small">
          {formatAmount(p.amount, unit === 'sats' ? 'btc' : 'sats')}
          {fiat && t(', etwa {v}', { v: fiat })}
        </p>
      </div>
      {n === 0 && <p className="small">{t('Nur an eigene Adressen (Umbuchung).')}</p>}
      {p.recipients.map((r, i) => (
        <div className="preview-to" key={i}>
          <span className="eyebrow">
            {n > 1 ? t('An ({i}/{n}), {a}', { i: i + 1, n, a: formatSats(r.amount) }) : t('An')}
          </span>
          <Address address={r.address} />
          {r.similar ? (
            <div className="warn danger">
              <Icon name="shield" />
              <div>
                {t(
                  'Vorsicht: Diese Adresse sieht einer Adresse zum Verwechseln ähnlich, an die du schon gezahlt hast – gleicher Anfang, gleiches Ende, aber eine andere Adresse. Genau so arbeiten Betrüger (Address Poisoning). Die frühere Adresse:',
                )}
                <Address address={r.similar} />
              </div>
            </div>
          ) : (
            r.first && <p className="small">{t('Erste Zahlung an diese Adresse.')}</p>
          )}
        </div>
      ))}
      <dl className="receipt">
        <div>
          <dt>{t('Betrag')}</dt>
          <dd>{formatSats(p.amount)}</dd>
        </div>
        <div>
          <dt>
            {t('Netzwerkgebühr')}
            <small>{t('{r} sat/vB, ca. {v} vB', { r: formatNumber(p.fee_rate), v: formatNumber(p.vsize) })}</small>
          </dt>
          <dd>{formatSats(p.fee)}</dd>
        </div>
        {p.change > 0 && (
          <div>
            <dt>{t('Zurück an dich')}</dt>
            <dd>{formatSats(p.change)}</dd>
          </div>
        )}
        {p.required > 1 && (
          <div>
            <dt>{t('Signaturen')}</dt>
            <dd>{t('{m} von {n}', { m: p.signatures, n: p.required })}</dd>
          </div>
        )}
        <div className="total">
          <dt>{t('Gesamt')}</dt>
          <dd>{formatSats(p.total)}</dd>
        </div>
      </dl>
    </div>
  );
}
