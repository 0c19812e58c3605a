// The accounts: the list with balances to switch between, taking back an older list after a
// restored backup, this wallet's cosigner key, and the forms that add an account.
import { useEffect, useState, type ReactNode } from 'react';
import { api } from '../bridge/api';
import { t } from '../i18n/lang';
import { describeError, translateError } from '../i18n/errors';
import { Sheet } from '../components/Sheet';
import { Icon } from '../components/Icon';
import { ErrorLine } from '../components/ErrorLine';
import { copyText, useToast } from '../components/Toasts';
import { formatSats } from '../format/amount';
import { accountKindText, accountName, deviceName } from '../format/names';
import { ConfirmFooter } from './ConfirmFooter';
import { KeyCheck, KeyCodes } from './KeyCodes';
import { DevicePicker } from './DevicePicker';
import { keyCheckNeeded, KeyField, MultisigKeys, OwnKey, TimelockChoice, timelockText, type DeviceSlot } from './SharedForms';
import { VaultForm, type VaultValues } from './VaultForm';
import { ADD_ENTRIES, backOf, defaultName, MIN_PASSWORD, NAME_MAX, STEP_TITLES, type AccountsStep } from './accounts-view';
import type { AccountsView, DeviceInfo, WalletView } from '../bridge/replies';
import { useLatestAnswer } from '../bridge/latest-answer';

type Props = { onClose: () => void; onSwitched: (view?: WalletView) => void };

export function AccountsSheet({ onClose, onSwitched }: Props) {
  const toast = useToast();
  const [step, setStep] = useState<AccountsStep>('list');
  const [accounts, setAccounts] = useState<AccountsView | null>(null);
  const [name, setName] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [descriptor, setDescriptor] = useState('');
  const [ticked, setTicked] = useState(false);
  const [device, setDevice] = useState<DeviceInfo | null>(null);
  const [pickerFor, setPickerFor] = useState<string | null>(null);
  const [fromDevices, setFromDevices] = useState<string[]>([]);
  // The shared forms' values stay while the sheet is open.
  const [otherKeys, setOtherKeys] = useState(['', '']);
  const [threshold, setThreshold] = useState(2);
  const [heirKey, setHeirKey] = useState('');
  const [timelock, setTimelock] = useState(52_560);
  const [vault, setVault] = useState<VaultValues>({
    mode: 'decay',
    later: 1,
    heirs: [
      { key: '', blocks: 26_280 },
      { key: '', blocks: 52_560 },
    ],
  });

  const lists = useLatestAnswer();
  useEffect(() => {
    lists(api.accounts()).then(setAccounts, (e: unknown) => setError(describeError(e)));
  }, [lists]);

  const nameFor = (next: AccountsStep, view: AccountsView | null) => {
    const d = defaultName(next, view);
    return d.text ? t(d.text, d.n !== undefined ? { n: d.n } : undefined) : '';
  };
  const go = (next: AccountsStep) => {
    setError('');
    setPassword('');
    setName(nameFor(next, accounts));
    setTicked(false);
    setDevice(null);
    setPickerFor(null);
    setStep(next);
  };

  const select = async (id: string) => {
    setError('');
    try {
      const view = await api.selectAccount(id);
      onSwitched(view);
      onClose();
    } catch (e) {
      setError(describeError(e));
    }
  };

  // Every form: once the account is made the sheet closes and the home screen reads its view again.
  const submit = async (call: () => Promise<AccountsView>) => {
    setBusy(true);
    setError('');
    try {
      await call();
      setPassword('');
      onSwitched();
      onClose();
    } catch (e) {
      setError(describeError(e));
    } finally {
      setBusy(false);
    }
  };

  const passwordOk = password.length >= MIN_PASSWORD && !busy;

  // Under a key field: the device picker for that field, or the link that opens it.
  const deviceSlot: DeviceSlot = (field, onKey) =>
    pickerFor === field ? (
      <DevicePicker
        busy={busy}
        onPick={async (d) => {
          setBusy(true);
          setError('');
          try {
            const key = (await api.hwCosignerKey(d.id)).trim();
            setFromDevices((list) => (list.includes(key) ? list : [...list, key]));
            onKey(key);
            setPickerFor(null);
          } catch (e) {
            setError(describeError(e));
          } finally {
            setBusy(false);
          }
        }}
      />
    ) : (
      <button type="button" className="link small" onClick={() => setPickerFor(field)}>
        {t('Schlüssel von Hardware-Wallet holen')}
      </button>
    );
  const errorLine = <ErrorLine text={error} />;
  // The foot of a form: sent with `onConfirm` once the password and the form (`ready`) are.
  const footer = (label: string, ready: boolean, onConfirm: () => void, note?: ReactNode) => (
    <ConfirmFooter
      password={password}
      onPassword={setPassword}
      note={note}
      error={error}
      busy={busy}
      ready={passwordOk && ready}
      label={label}
      onConfirm={onConfirm}
    />
  );
  const back = backOf(step);
  let body: ReactNode;

  switch (step) {
    case 'list':
      body = accounts ? (
        <>
          {accounts.error && (
            <div className="warn danger" role="note">
              <Icon name="shield" />
              <span>{translateError(accounts.error)}</span>
            </div>
          )}
          {accounts.rollback && (
            <button type="button" className="btn btn-line btn-block" onClick={() => go('trust')}>
              {t('Ich habe selbst ein Backup zurückgespielt')}
            </button>
          )}
          <div className="account-list">
            {accounts.accounts.map((a) => (
              <button
                type="button"
                key={a.id}
                className={a.id === accounts.active ? 'account-entry active' : 'account-entry'}
                aria-current={a.id === accounts.active}
                onClick={() => select(a.id)}
              >
                <span className="account-who">
                  <b>{accountName(a)}</b>
                  <span className="small">{accountKindText(a.kind)}</span>
                </span>
                <span className="mono">{formatSats(a.balance)}</span>
              </button>
            ))}
          </div>
          <button type="button" className="btn btn-line btn-block" onClick={() => go('add')}>
            {'+ '}
            {t('Konto hinzufügen')}
          </button>
          {errorLine}
        </>
      ) : (
        (error && errorLine) || <p className="small">…</p>
      );
      break;
    case 'add':
      body = (
        <div className="menu">
          {ADD_ENTRIES.map((e) => (
            <button type="button" key={e.step} className="entry" onClick={() => go(e.step)}>
              <span>{t(STEP_TITLES[e.step])}</span>
              <span className="detail">{e.translate ? t(e.detail) : e.detail}</span>
            </button>
          ))}
        </div>
      );
      break;
    case 'standard':
      body = (
        <>
          <p className="lede">
            {t(
              'Ein normales Konto mit eigenen Adressen und eigenem Guthaben, getrennt vom Hauptkonto. Es stammt aus denselben Wiederherstellungswörtern – du musst nichts Neues aufschreiben.',
            )}
          </p>
          <NameField value={name} onChange={setName} />
          {footer(
            t('Konto anlegen'),
            name.trim() !== '',
            () => submit(() => api.createStandard(name.trim(), password)),
          )}
        </>
      );
      break;
    case 'import': {
      // A pasted descriptor always needs its codes compared.
      const needsTick = descriptor.trim() !== '';
      body = (
        <>
          <p className="lede">
            {t(
              'Für Tresore und Erbschaften, die jemand anderes angelegt hat, zum Beispiel in Tarnovell, Sparrow oder Liana. Dein Tarnovell-Schlüssel muss darin vorkommen.',
            )}
          </p>
          <NameField value={name} onChange={setName} placeholder={t('z. B. Familien-Tresor')} />
          <div className="field">
            <label htmlFor="import-descriptor">Descriptor</label>
            <textarea
              id="import-descriptor"
              className="input mono"
              rows={6}
              spellCheck={false}
              autoCapitalize="off"
              autoCorrect="off"
              placeholder="wsh(sortedmulti(2,[…]xpub…/<0;1>/*,…))#checksum"
              value={descriptor}
              onChange={(e) => setDescriptor(e.target.value)}
            />
            <KeyCodes text={descriptor} />
          </div>
          {needsTick && <KeyCheck ticked={ticked} onTick={setTicked} />}
          {footer(
            t('Importieren'),
            name.trim() !== '' && descriptor.trim() !== '' && ticked,
            () => submit(() => api.importAccount(name.trim(), descriptor, password)),
          )}
        </>
      );
      break;
    }
    case 'multisig': {
      const needsTick = keyCheckNeeded(otherKeys, fromDevices);
      body = (
        <>
          <p className="lede">
            {t(
              'Ausgaben brauchen {m} von {n} Signaturen. Tarnovell hält einen der Schlüssel; die anderen liegen bei Cosignern, auf Hardware-Wallets oder einem zweiten Gerät.',
              { m: threshold, n: otherKeys.length + 1 },
            )}
          </p>
          <NameField value={name} onChange={setName} />
          {accounts && <OwnKey keyText={accounts.cosigner_key} code={accounts.cosigner_code} />}
          <MultisigKeys
            keys={otherKeys}
            threshold={threshold}
            onKeys={setOtherKeys}
            onThreshold={setThreshold}
            device={deviceSlot}
          />
          {needsTick && <KeyCheck ticked={ticked} onTick={setTicked} />}
          {footer(
            t('Tresor anlegen'),
            otherKeys.every((k) => k.trim() !== '') && (!needsTick || ticked),
            () => submit(() => api.createMultisig(name.trim(), threshold, otherKeys.map((k) => k.trim()), password)),
          )}
        </>
      );
      break;
    }
    case 'inheritance': {
      const needsTick = keyCheckNeeded([heirKey], fromDevices);
      body = (
        <>
          <p className="lede">
            {t(
              'Du kannst jederzeit ausgeben. Bewegst du die Coins {d} lang nicht, kann dein Erbe sie mit seinem eigenen Schlüssel holen. Solange du lebst, setzt jede Ausgabe oder ein Klick auf „Erneuern“ die Frist zurück.',
              { d: timelockText(timelock) },
            )}
          </p>
          <NameField value={name} onChange={setName} />
          <KeyField id="heir-key" label={t('Schlüssel des Erben')} value={heirKey} onChange={setHeirKey} device={deviceSlot} />
          <p className="small">
            {t(
              'Der Erbe installiert Tarnovell, legt eine eigene Wallet an und schickt dir „Dein Tarnovell-Schlüssel“ aus seinen Konten.',
            )}
          </p>
          <TimelockChoice blocks={timelock} onBlocks={setTimelock} />
          {needsTick && <KeyCheck ticked={ticked} onTick={setTicked} />}
          {footer(
            t('Erbschaft anlegen'),
            heirKey.trim() !== '' && (!needsTick || ticked),
            () => submit(() => api.createInheritance(name.trim(), heirKey.trim(), timelock, password)),
          )}
        </>
      );
      break;
    }
    case 'hardware':
      body = (
        <>
          <p className="lede">
            {t(
              'Die Schlüssel bleiben auf dem Gerät. Tarnovell beobachtet das Konto, baut und prüft Zahlungen – signiert wird auf der Hardware-Wallet, nachdem du dort bestätigt hast.',
            )}
          </p>
          {device === null ? (
            <DevicePicker
              busy={busy}
              onPick={(d) => {
                setDevice(d);
                setName(deviceName(d.kind));
              }}
            />
          ) : (
            <>
              <div className="warn" role="note">
                <Icon name="check" />
                <span>{t('{d} verbunden, Fingerprint {f}', { d: deviceName(device.kind), f: device.fingerprint ?? '' })}</span>
              </div>
              <NameField value={name} onChange={setName} />
              {footer(
                t('Konto anlegen'),
                name.trim() !== '',
                () => submit(() => api.createHardwareAccount(name.trim(), device.id, password)),
                <p className="small">
                  {t(
                    "Tarnovell liest den Konto-Schlüssel m/84'/0'/0' vom Gerät. Ledger zeigt dabei eventuell eine Bestätigung an.",
                  )}
                </p>,
              )}
            </>
          )}
        </>
      );
      break;
    case 'vault':
      body = (
        <VaultForm
          values={vault}
          onValues={setVault}
          otherKeys={otherKeys}
          onOtherKeys={setOtherKeys}
          threshold={threshold}
          onThreshold={setThreshold}
          timelock={timelock}
          onTimelock={setTimelock}
          name={name}
          onName={setName}
          ownKey={accounts ? <OwnKey keyText={accounts.cosigner_key} code={accounts.cosigner_code} /> : null}
          nameField={<NameField value={name} onChange={setName} />}
          ticked={ticked}
          onTick={setTicked}
          device={deviceSlot}
          fromDevices={fromDevices}
          footer={(ready, onConfirm) => footer(t('Tresor anlegen'), ready, onConfirm)}
          onSubmit={(keys, paths) => submit(() => api.createVault(name.trim(), keys, paths, password))}
        />
      );
      break;
    case 'key':
      body = accounts ? (
        <>
          <p className="lede">
            {t(
              'Diesen öffentlichen Schlüssel gibst du weiter, wenn jemand dich als Cosigner in einen Multisig-Tresor aufnimmt oder dich als Erben einsetzt. Er erlaubt niemandem, Geld auszugeben.',
            )}
          </p>
          <div className="key-box">
            <p className="mono selectable descriptor">{accounts.cosigner_key}</p>
            <button type="button" className="btn btn-line" onClick={() => copyText(accounts.cosigner_key, toast, t('Schlüssel kopiert'))}>
              <Icon name="copy" />
              {t('Kopieren')}
            </button>
          </div>
          <p>
            {t('Prüfcode')} <b className="mono">{accounts.cosigner_code}</b>
          </p>
          <p className="small">
            {t(
              'Wer deinen Schlüssel einträgt, sieht denselben Prüfcode. Lies ihn vor – am Telefon oder persönlich. Stimmt er nicht, wurde der Schlüssel unterwegs ausgetauscht.',
            )}
          </p>
          <p className="small">{t("Pfad m/48'/…/0'/2' (BIP48, P2WSH). Kompatibel mit Sparrow, Coldcard, Nunchuk und Liana.")}</p>
        </>
      ) : (
        errorLine
      );
      break;
    case 'trust':
      body = (
        <>
          <p className="lede">
            {t(
              'Tarnovell hat eine neuere Kontenliste gespeichert als die, die gerade auf der Festplatte liegt. Das passiert, wenn du ein Backup zurückspielst – oder wenn Schadsoftware ein altes Konto mit einem fremden Schlüssel zurückbringen will.',
            )}
          </p>
          <p className="label">{t('Diese Konten kämen zurück')}</p>
          {accounts?.rollback && accounts.rollback.length > 0 ? (
            <ul className="rollback-list">
              {accounts.rollback.map((n, i) => (
                <li key={i}>{n}</li>
              ))}
            </ul>
          ) : (
            <p className="small">{t('keine')}</p>
          )}
          <div className="warn danger" role="note">
            <Icon name="shield" />
            <span>{t('Nur übernehmen, wenn du das Backup selbst zurückgespielt hast und jedes Konto darin kennst.')}</span>
          </div>
          {footer(
            t('Liste übernehmen'),
            true,
            () => submit(() => api.trustAccountList(password)),
          )}
        </>
      );
      break;
    default:
      body = <p className="lede">{t('Dieser Bereich kommt mit einer späteren Version.')}</p>;
  }

  return (
    <Sheet title={t(STEP_TITLES[step])} onClose={onClose} onBack={back ? () => go(back) : undefined}>
      {body}
    </Sheet>
  );
}

function NameField({ value, onChange, placeholder }: { value: string; onChange: (v: string) => void; placeholder?: string }) {
  return (
    <div className="field">
      <label htmlFor="account-name">{t('Name')}</label>
      <input
        id="account-name"
        className="input"
        maxLength={NAME_MAX}
        autoComplete="off"
        placeholder={placeholder}
        value={value}
        onChange={(e) => onChange(e.target.value)}
      />
    </div>
  );
}
