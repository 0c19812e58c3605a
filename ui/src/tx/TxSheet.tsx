// One transaction of the active account: amount, where the money went, status and time, the price
// then and now for incoming payments, the inclusion proof, fee, txid and a note.
import { useEffect, useRef, useState } from 'react';
import { api } from '../bridge/api';
import { openExternal } from '../bridge/native';
import { locale, t } from '../i18n/lang';
import { describeError } from '../i18n/errors';
import { Sheet } from '../components/Sheet';
import { Amount } from '../components/Amount';
import { Icon } from '../components/Icon';
import { copyText, useToast } from '../components/Toasts';
import { displayUnit, formatFiat, formatNumber, formatSats, SATS_PER_BTC } from '../format/amount';
import { shortId } from '../format/text';
import type { Tx, WalletView } from '../home/view';
import { EXPLORER_NAME, txPage } from './explorer';
import { TxFlowDiagram, type TxFlow } from './TxFlowDiagram';
import { confirmationText, priceChange, proofState, proofText, type ProofState } from './tx-info';

type TxPrice = { then: number; now: number; currency: string };

type Props = {
  tx: Tx;
  explorer: string | null;
  onClose: () => void;
  onChanged: (view: WalletView) => void;
  // Raises the fee of a stuck payment; without it the sheet only shows the transaction.
  onBump?: (tx: Tx) => void;
};

export const NOTE_MAX = 120;

export function TxSheet({ tx, explorer, onClose, onChanged, onBump }: Props) {
  const toast = useToast();
  const incoming = tx.delta >= 0;
  const [flow, setFlow] = useState<TxFlow | null>(null);
  const [price, setPrice] = useState<TxPrice | null>(null);
  const [proof, setProof] = useState<ProofState | null>(tx.height !== null ? 'checking' : null);
  const [note, setNote] = useState(tx.label ?? '');
  const [savedNote, setSavedNote] = useState(tx.label ?? '');
  const [error, setError] = useState('');
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    api.txFlow(tx.txid).then(
      (f) => alive.current && setFlow(f as TxFlow),
      () => {},
    );
    if (incoming && tx.time !== null) {
      api.txPrice(tx.txid).then(
        (p) => alive.current && p && setPrice(p as TxPrice),
        () => {},
      );
    }
    if (tx.height !== null) {
      api.verifyTx(tx.txid).then(
        (answer) => alive.current && setProof(proofState(answer)),
        () => alive.current && setProof('unavailable'),
      );
    }
    return () => {
      alive.current = false;
    };
  }, [tx.txid]);

  const saveNote = async () => {
    if (note === savedNote) return;
    setError('');
    try {
      const view = (await api.setLabel('tx', tx.txid, note)) as WalletView;
      // The home screen takes the view also when the sheet closed meanwhile (the field lost
      // its focus to the close button).
      onChanged(view);
      if (alive.current) setSavedNote(note);
    } catch (e) {
      if (alive.current) setError(describeError(e));
    }
  };

  const when =
    tx.time !== null
      ? new Intl.DateTimeFormat(locale(), { dateStyle: 'medium', timeStyle: 'short' }).format(new Date(tx.time * 1000))
      : null;
  const worth = (at: number) => formatFiat((Math.abs(tx.delta) / SATS_PER_BTC) * at, price!.currency, 2);
  const unit = displayUnit();
  const bumpable = tx.can_bump && onBump !== undefined;

  return (
    <Sheet title={incoming ? t('Empfangen|tx') : t('Gesendet')} onClose={onClose}>
      <div className={incoming ? 'tx-amount-big in' : 'tx-amount-big'}>
        <Amount sats={tx.delta} in={unit} unit max={44} />
      </div>
      {flow && <TxFlowDiagram flow={flow} />}
      <dl className="receipt">
        <div>
          <dt>{t('Status')}</dt>
          <dd>{confirmationText(tx.confirmations)}</dd>
        </div>
        {when && (
          <div>
            <dt>{tx.height !== null ? t('Bestätigt am') : t('Gesehen am')}</dt>
            <dd>{when}</dd>
          </div>
        )}
        {price && (
          <>
            <div>
              <dt>{t('Kurs damals')}</dt>
              <dd>
                {formatFiat(price.then, price.currency, 0)}
                <small>{t('Wert {v}', { v: worth(price.then) })}</small>
              </dd>
            </div>
            <div>
              <dt>{t('Kurs heute')}</dt>
              <dd>
                {formatFiat(price.now, price.currency, 0)}{' '}
                <span className={price.now < price.then ? 'down' : 'up'}>{priceChange(price.then, price.now)}</span>
                <small>{t('Wert {v}', { v: worth(price.now) })}</small>
              </dd>
            </div>
          </>
        )}
        {tx.height !== null && (
          <div>
            <dt>{t('Block')}</dt>
            <dd>{formatNumber(tx.height)}</dd>
          </div>
        )}
        {proof && (
          <div>
            <dt>{t('Beweis')}</dt>
            <dd className={proof === 'failed' ? 'err-text' : undefined}>{proofText(proof)}</dd>
          </div>
        )}
        {!incoming && tx.fee !== null && (
          <div>
            <dt>{t('Netzwerkgebühr')}</dt>
            <dd>
              {formatSats(tx.fee)}
              {tx.fee_rate !== null && <small>{tx.fee_rate.toFixed(1)} sat/vB</small>}
            </dd>
          </div>
        )}
        <div>
          <dt>{t('Transaktions-ID')}</dt>
          <dd>
            <button
              type="button"
              className="link mono"
              onClick={() => copyText(tx.txid, toast, t('Transaktions-ID kopiert'))}
            >
              {shortId(tx.txid)}
            </button>
          </dd>
        </div>
      </dl>
      <div className="field">
        <label htmlFor="tx-note">{t('Notiz')}</label>
        <input
          id="tx-note"
          className="input"
          maxLength={NOTE_MAX}
          placeholder={t('z. B. Miete, Sparplan, Geschenk')}
          value={note}
          onChange={(e) => setNote(e.target.value)}
          onBlur={saveNote}
        />
      </div>
      {proof === 'failed' && (
        <div className="warn danger">
          <Icon name="shield" />
          <span>
            {t(
              'Der Server behauptet eine Bestätigung, die er nicht belegen kann. Verlass dich nicht darauf, bis du sie auf einer zweiten Quelle oder deiner eigenen Node gesehen hast.',
            )}
          </span>
        </div>
      )}
      <p className="err">{error}</p>
      {bumpable && (
        <div className="warn">
          <Icon name="clock" />
          <span>{t('Hängt fest? Mit einer höheren Gebühr (Replace-by-Fee) wird sie schneller bestätigt.')}</span>
        </div>
      )}
      <div className="pair">
        {explorer ? (
          <button
            type="button"
            className="btn btn-line"
            onClick={() => {
              openExternal(txPage(explorer, tx.txid)).catch(() => {});
            }}
          >
            {EXPLORER_NAME}
            <Icon name="ext" />
          </button>
        ) : (
          <span />
        )}
        {bumpable ? (
          <button type="button" className="btn btn-primary" onClick={() => onBump(tx)}>
            {t('Beschleunigen')}
          </button>
        ) : (
          <button type="button" className="btn btn-line" onClick={onClose}>
            {t('Schließen')}
          </button>
        )}
      </div>
    </Sheet>
  );
}
