// The send sheet: recipients, amount, fee and coins are composed here, the core prepares the
// transaction, and the review signs and sends it.
import { useEffect, useRef, useState } from 'react';
import { api } from '../bridge/api';
import { sendMacEvent } from '../bridge/mac-ui';
import { t } from '../i18n/lang';
import { describeError } from '../i18n/errors';
import { amountInputText, displayUnit, formatSats, parseAmount, type Unit } from '../format/amount';
import { groupsOfFour } from '../format/text';
import { Sheet } from '../components/Sheet';
import { Icon } from '../components/Icon';
import {
  available,
  chosenFeeRate,
  composeReady,
  firstOwnPath,
  isHeirView,
  MAX_EXTRA_RECIPIENTS,
  pickableCoins,
  rewriteAmount,
  sendRequest,
  type Extra,
  type Speed,
} from './compose';
import { CoinPicker } from './CoinPicker';
import { ExtraRecipient } from './ExtraRecipient';
import { FeePicker } from './FeePicker';
import { fiatValue } from './PreviewSummary';
import { ReviewStep } from './ReviewStep';
import { SentView } from './SentView';
import { SpendingPath } from './SpendingPath';
import { usePendingSend } from './use-pending-send';
import { useRecipient } from './use-recipient';
import type { FeeRates, ParsedRecipient, TxPreview, WalletView } from '../bridge/replies';
import { hardwareDevice } from '../format/names';
import { useCurrent } from '../components/use-current';

export type SendSheetProps = {
  view: WalletView;
  explorer?: string | null;
  price?: number | null;
  currency?: string | null;
  initialTo?: string;
  initialAmount?: number | null;
  initialMax?: boolean;
  title?: string;
  onClose: () => void;
  onSent: () => void;
};

type Step = 'compose' | 'review' | 'done';

export function SendSheet(props: SendSheetProps) {
  const { view, price, currency } = props;
  const [step, setStep] = useState<Step>('compose');
  const [to, setTo] = useState(props.initialTo ?? '');
  const [unit, setUnit] = useState<Unit>(displayUnit);
  const [amountText, setAmountText] = useState(() =>
    props.initialAmount != null ? amountInputText(props.initialAmount, displayUnit()) : '',
  );
  const [sendAll, setSendAll] = useState(props.initialMax ?? false);
  const [rates, setRates] = useState<FeeRates | null>(null);
  const [speed, setSpeed] = useState<Speed>('normal');
  const [custom, setCustom] = useState('');
  const [chooseCoins, setChooseCoins] = useState(false);
  const [coins, setCoins] = useState<string[]>([]);
  const [path, setPath] = useState(() => firstOwnPath(view));
  const [extras, setExtras] = useState<Extra[]>([]);
  const nextId = useRef(1);
  const [preview, setPreview] = useState<TxPreview | null>(null);
  const [sent, setSent] = useState<{ txid: string; payjoin: boolean | null } | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  // A link with an amount fills it in, in the unit shown when the answer comes.
  const unitNow = useCurrent(unit);
  const onParsed = (r: ParsedRecipient) => {
    if (r.amount !== null) {
      setAmountText(amountInputText(r.amount, unitNow.current));
      setSendAll(false);
    }
  };
  const { parsed, error: recipientError } = useRecipient(to, onParsed);
  const payjoinLink = parsed?.payjoin ? to.trim() : null;

  useEffect(() => {
    api.fees().then(setRates, (err) => setError(describeError(err)));
  }, []);

  const heir = isHeirView(view);
  const isMain = view.account.id === 'main';
  const amount = sendAll ? null : parseAmount(amountText, unit);
  const feeRate = chosenFeeRate(speed, rates, custom);
  const compose = { address: parsed?.address ?? null, amount, sendAll, feeRate, extras, unit };
  const ready = composeReady(compose);
  const isVault = view.account.kind?.type === 'vault';
  const paths = isVault ? (view.vault?.paths ?? []) : [];
  const hasOwnPath = paths.some((p) => p.mine);

  const pending = usePendingSend();
  const close = () => {
    pending.leave();
    props.onClose();
  };
  const back = () => {
    pending.drop();
    setStep('compose');
  };

  const switchUnit = () => {
    const next: Unit = unit === 'sats' ? 'btc' : 'sats';
    setAmountText((text) => rewriteAmount(text, unit, next));
    setExtras((list) => list.map((e) => ({ ...e, amount: rewriteAmount(e.amount, unit, next) })));
    setUnit(next);
  };

  const prepare = async () => {
    const request = sendRequest({
      ...compose,
      payjoin: payjoinLink,
      coins: chooseCoins ? coins : null,
      path: isVault ? path : null,
    });
    setBusy(true);
    setError('');
    try {
      pending.begin();
      const answer = await api.prepareSend(request.recipients, request.feeRate, request.coins, request.path);
      if (pending.isLeft()) {
        api.cancelSend().catch(() => {});
        return;
      }
      setPreview(answer);
      setStep('review');
    } catch (err) {
      setError(describeError(err));
    } finally {
      setBusy(false);
    }
  };

  const onSent = (txid: string, payjoin: boolean | null) => {
    pending.markSent();
    setSent({ txid, payjoin });
    setStep('done');
    sendMacEvent('sent');
    props.onSent();
  };

  if (step === 'done' && sent) {
    return (
      <Sheet title="" onClose={close}>
        <SentView txid={sent.txid} explorer={props.explorer} onClose={props.onClose} title={t('Gesendet')} payjoin={sent.payjoin} />
      </Sheet>
    );
  }
  if (step === 'review' && preview) {
    return (
      <Sheet title={t('Prüfen')} onClose={close} onBack={back}>
        <ReviewStep
          preview={preview}
          verb="Senden"
          onSent={onSent}
          price={price}
          currency={currency}
          balance={view.balance.total}
          device={hardwareDevice(view.account.kind)}
          payjoin={!!payjoinLink && isMain && extras.length === 0 && !sendAll}
        />
      </Sheet>
    );
  }

  const updateExtra = (id: number, patch: Partial<Extra>) =>
    setExtras((list) => list.map((e) => (e.id === id ? { ...e, ...patch } : e)));
  const addExtra = () => {
    const id = nextId.current++;
    setExtras((list) => [...list, { id, to: '', amount: '', address: null, err: '' }]);
  };
  const paste = async () => {
    try {
      setTo((await navigator.clipboard.readText()).trim());
    } catch {
      // A refused clipboard leaves the field as it is.
    }
  };

  const fiat = amount !== null ? fiatValue(amount, price, currency) : null;
  const everything = t('Alles');
  let hint = t('Verfügbar: {a}', { a: formatSats(available(view)) });
  if (fiat) hint += t(', Betrag etwa {v}', { v: fiat });
  if (sendAll)
    hint += chooseCoins && coins.length > 0 ? t('. Alle gewählten Coins, abzüglich Gebühr.') : t('. Gebühr wird vom Betrag abgezogen.');

  return (
    <Sheet title={props.title ?? t('Senden')} onClose={close}>
      <div className="field">
        <label htmlFor="send-to">{t('Empfänger')}</label>
        <div className="input-row">
          <textarea
            id="send-to"
            className="input mono address-input"
            rows={2}
            placeholder={t('bc1… oder bitcoin:-Link')}
            spellCheck={false}
            autoCapitalize="off"
            autoCorrect="off"
            value={to}
            onChange={(e) => setTo(e.target.value)}
          />
          <button type="button" className="icon-btn suffix" aria-label={t('Einfügen')} onClick={paste}>
            <Icon name="paste" />
          </button>
        </div>
        {recipientError ? (
          <p className="err">{recipientError}</p>
        ) : (
          parsed && (
            <div className="recipient-ok">
              <p className="small">{t('Gültige Bitcoin-Adresse. Vergleiche sie Zeichen für Zeichen mit dem Original:')}</p>
              <p className="address selectable">{groupsOfFour(parsed.address).join(' ')}</p>
              {parsed.label && (
                <p className="small">
                  {t('Bezeichnung aus dem Zahlungslink (vom Absender, nicht geprüft): „{l}“', { l: parsed.label })}
                </p>
              )}
              {payjoinLink && isMain && (
                <p className="small payjoin-note">
                  {t('PayJoin möglich: Der Empfänger kann einen eigenen Coin beisteuern – mehr Privatsphäre für euch beide.')}
                </p>
              )}
            </div>
          )
        )}
      </div>

      <div className="field">
        <label htmlFor="send-amount">{t('Betrag')}</label>
        <div className="amount-row">
          <input
            id="send-amount"
            className="input amount-input"
            inputMode="decimal"
            autoComplete="off"
            placeholder={unit === 'btc' ? '0.00 000 000' : '0'}
            value={sendAll ? everything : amountText}
            onChange={(e) => {
              if (sendAll) {
                setSendAll(false);
                setAmountText(e.target.value.split(everything).join(''));
              } else setAmountText(e.target.value);
            }}
          />
          <button type="button" className="btn btn-line unit-btn" onClick={switchUnit}>
            {unit === 'btc' ? 'BTC' : 'sats'}
          </button>
          <button type="button" className="btn btn-line max-btn" aria-pressed={sendAll} onClick={() => setSendAll((on) => !on)}>
            Max
          </button>
        </div>
        <p className="small">{hint}</p>
      </div>

      {extras.map((extra, i) => (
        <ExtraRecipient
          key={extra.id}
          extra={extra}
          n={i + 2}
          unit={unit}
          onChange={(patch) => updateExtra(extra.id, patch)}
          onRemove={() => setExtras((list) => list.filter((e) => e.id !== extra.id))}
        />
      ))}
      {!heir &&
        extras.length < MAX_EXTRA_RECIPIENTS &&
        (sendAll ? (
          <button type="button" className="link small add-recipient" disabled>
            {t('Weitere Empfänger gehen nicht mit „Max“')}
          </button>
        ) : (
          <button type="button" className="link small add-recipient" onClick={addExtra}>
            {t('+ Weiteren Empfänger hinzufügen (spart Gebühren)')}
          </button>
        ))}

      {hasOwnPath && <SpendingPath paths={paths} value={path} onChange={setPath} />}

      <FeePicker rates={rates} speed={speed} onSpeed={setSpeed} custom={custom} onCustom={setCustom} />

      {!heir &&
        (chooseCoins ? (
          <CoinPicker coins={pickableCoins(view)} tip={view.tip_height} selected={coins} onChange={setCoins} />
        ) : (
          <button type="button" className="link small choose-coins" onClick={() => setChooseCoins(true)}>
            {t('Coins selbst wählen')}
          </button>
        ))}

      <p className="err" role="alert">
        {error}
      </p>
      <button type="button" className="btn btn-primary btn-block" disabled={!ready || busy} onClick={prepare}>
        {busy && <span className="spin" />}
        {t('Weiter zur Prüfung')}
      </button>
    </Sheet>
  );
}
