// One transaction of the active account: amount, where the money went, status and time, the price
// then and now for incoming payments, the inclusion proof, fee, txid and a note; a stuck payment
// of ours gets a higher fee here (replace-by-fee) through the review of a send.
import { useEffect, useState } from 'react';
import { api } from '../bridge/api';
import { useLatestAnswer } from '../bridge/latest-answer';
import { openExternal } from '../bridge/native';
import { locale, t } from '../i18n/lang';
import { describeError } from '../i18n/errors';
import { Sheet } from '../components/Sheet';
import { Amount } from '../components/Amount';
import { Icon } from '../components/Icon';
import { copyText, useToast } from '../components/Toasts';
import { displayUnit, formatFiat, formatNumber, formatRate, formatSats, SATS_PER_BTC } from '../format/amount';
import { shortId } from '../format/text';
import { EXPLORER_NAME, txPage } from './explorer';
import { TxFlowDiagram } from './TxFlowDiagram';
import { confirmationText, priceChange, proofState, proofText, type ProofState } from './tx-info';
import { chosenFeeRate, type Speed } from '../send/compose';
import { FeePicker } from '../send/FeePicker';
import { ReviewStep } from '../send/ReviewStep';
import { SentView } from '../send/SentView';
import { usePendingSend } from '../send/use-pending-send';
import type { FeeRates, Tx, TxFlow, TxPreview, TxPrice, WalletView } from '../bridge/replies';
import { LabelField } from '../components/LabelField';
import { ErrorLine } from '../components/ErrorLine';

type Props = {
  tx: Tx;
  explorer: string | null;
  onClose: () => void;
  onChanged: (view: WalletView) => void;
  // The replacement went out: the home screen reads its view again.
  onBumped?: () => void;
};

type Step = 'info' | 'bump' | 'review' | 'done';

// A new rate must beat the transaction's own, where that is known.
export function bumpTooLow(rate: number | null, current: number | null): boolean {
  return rate !== null && current !== null && rate <= current;
}

export function TxSheet({ tx, explorer, onClose, onChanged, onBumped }: Props) {
  const toast = useToast();
  const incoming = tx.delta >= 0;
  const [flow, setFlow] = useState<TxFlow | null>(null);
  const [price, setPrice] = useState<TxPrice | null>(null);
  const [proof, setProof] = useState<ProofState | null>(tx.height !== null ? 'checking' : null);
  const [note, setNote] = useState(tx.label ?? '');
  const [savedNote, setSavedNote] = useState(tx.label ?? '');
  const [error, setError] = useState('');
  const [step, setStep] = useState<Step>('info');
  const [rates, setRates] = useState<FeeRates | null>(null);
  const [speed, setSpeed] = useState<Speed>('fast');
  const [custom, setCustom] = useState('');
  const [preview, setPreview] = useState<TxPreview | null>(null);
  const [newTxid, setNewTxid] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const pending = usePendingSend();
  const details = useLatestAnswer();
  const fees = useLatestAnswer();

  const { txid, time, height } = tx;
  useEffect(() => {
    details.shown(api.txFlow(txid)).then(setFlow, () => {});
    if (incoming && time !== null) {
      details.shown(api.txPrice(txid)).then(
        (p) => p && setPrice(p),
        () => {},
      );
    }
    if (height !== null) {
      details.shown(api.verifyTx(txid)).then(
        (answer) => setProof(proofState(answer)),
        () => setProof('unavailable'),
      );
    }
    return details.drop;
  }, [txid, incoming, time, height, details]);

  const saveNote = async () => {
    if (note === savedNote) return;
    setError('');
    try {
      const view = await api.setLabel('tx', tx.txid, note);
      // The home screen takes the view also when the sheet closed meanwhile (the field lost
      // its focus to the close button).
      onChanged(view);
      setSavedNote(note);
    } catch (e) {
      setError(describeError(e));
    }
  };

  const when =
    tx.time !== null
      ? new Intl.DateTimeFormat(locale(), { dateStyle: 'medium', timeStyle: 'short' }).format(new Date(tx.time * 1000))
      : null;
  const worth = (at: number) => formatFiat((Math.abs(tx.delta) / SATS_PER_BTC) * at, price!.currency, 2);
  const unit = displayUnit();
  const bumpable = tx.can_bump;

  const openBump = () => {
    setError('');
    setStep('bump');
    if (!rates) fees(api.fees()).then(setRates, (e: unknown) => setError(describeError(e)));
  };
  const rate = chosenFeeRate(speed, rates, custom);
  const tooLow = bumpTooLow(rate, tx.fee_rate);
  const prepareBump = async () => {
    if (rate === null) return;
    setBusy(true);
    setError('');
    try {
      pending.begin();
      const answer = await api.prepareBump(tx.txid, rate);
      if (pending.isLeft()) {
        api.cancelSend().catch(() => {});
        return;
      }
      setPreview(answer);
      setStep('review');
    } catch (e) {
      setError(describeError(e));
    } finally {
      setBusy(false);
    }
  };
  const close = () => {
    pending.leave();
    onClose();
  };

  if (step === 'done' && newTxid) {
    return (
      <Sheet title="" onClose={onClose}>
        <SentView txid={newTxid} explorer={explorer} onClose={onClose} title={t('Gebühr erhöht')} />
      </Sheet>
    );
  }
  if (step === 'review' && preview) {
    return (
      <Sheet
        title={t('Beschleunigen')}
        onClose={close}
        onBack={() => {
          pending.drop();
          setStep('bump');
        }}
      >
        <ReviewStep
          preview={preview}
          verb="Ersetzen"
          onSent={(txid) => {
            pending.markSent();
            setNewTxid(txid);
            setStep('done');
            onBumped?.();
          }}
        />
      </Sheet>
    );
  }
  if (step === 'bump') {
    return (
      <Sheet title={t('Beschleunigen')} onClose={close} onBack={() => setStep('info')}>
        <p className="lede">
          {t('Aktuell {r} sat/vB. Die neue Gebühr muss höher sein; sie ersetzt die alte Transaktion.', {
            r: tx.fee_rate !== null ? formatRate(tx.fee_rate) : '?',
          })}
        </p>
        <FeePicker rates={rates} speed={speed} onSpeed={setSpeed} custom={custom} onCustom={setCustom} />
        <ErrorLine text={tooLow ? t('Wähle eine höhere Gebühr als die aktuelle') : error} />
        <button type="button" className="btn btn-primary btn-block" disabled={rate === null || tooLow || busy} onClick={prepareBump}>
          {busy && <span className="spin" />}
          {t('Weiter zur Prüfung')}
        </button>
      </Sheet>
    );
  }

  return (
    <Sheet title={incoming ? t('Empfangen|tx') : t('Gesendet')} onClose={close}>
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
              {tx.fee_rate !== null && <small>{formatRate(tx.fee_rate)} sat/vB</small>}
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
      <LabelField
        id="tx-note"
        label={t('Notiz')}
        placeholder={t('z. B. Miete, Sparplan, Geschenk')}
        value={note}
        onChange={setNote}
        onSave={saveNote}
      />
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
          <button type="button" className="btn btn-primary" onClick={openBump}>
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
