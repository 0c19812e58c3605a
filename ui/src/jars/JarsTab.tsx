// The jars tab of the main account: each savings jar with its progress towards its goal; a jar
// opens as the active account, its goal can change, new jars are made and lost ones found.
import { useEffect, useState, type FormEvent } from 'react';
import { api } from '../bridge/api';
import { t } from '../i18n/lang';
import { describeError } from '../i18n/errors';
import { PasswordField } from '../components/PasswordField';
import { useToast } from '../components/Toasts';
import { formatAmount, formatNumber, SATS_PER_BTC } from '../format/amount';
import { GOAL_PRESETS, jarProgress, parseGoal } from './jar-goal';
import { useLatestAnswer } from '../bridge/latest-answer';

type Jar = { id: string; name: string; balance: number; kind: { type: string; goal?: number } };
type AccountsView = { accounts?: Jar[] };

const jarsOf = (view: unknown): Jar[] =>
  ((view as AccountsView)?.accounts ?? []).filter((a) => a.kind?.type === 'jar');

function presetName(sats: number): string {
  if (sats === 10_000_000) return t('0,1 BTC');
  if (sats === 1_000_000) return t('1 Million sats');
  return 'Whole Coiner';
}
const PRESET_NAMES = () => GOAL_PRESETS.map((p) => presetName(p.sats));

export function JarsTab({ onOpen }: { onOpen: (id: string) => void }) {
  const toast = useToast();
  const [jars, setJars] = useState<Jar[] | null>(null);
  const [error, setError] = useState('');
  const [creating, setCreating] = useState(false);
  const [editing, setEditing] = useState<string | null>(null);
  const [finding, setFinding] = useState(false);

  // The list, then each jar synced in the background one after another, then the list again.
  const answers = useLatestAnswer();
  useEffect(() => {
    (async () => {
      let found: Jar[] = [];
      try {
        found = jarsOf(await answers.shown(api.accounts()));
      } catch (e) {
        setError(describeError(e));
      }
      setJars(found);
      for (const jar of found) await answers.shown(api.sync(true, jar.id).catch(() => null));
      if (found.length > 0) {
        const fresh = await answers.shown(api.accounts().catch(() => null));
        if (fresh) setJars(jarsOf(fresh));
      }
    })();
  }, [answers]);

  if (jars === null) return <p className="small empty">{error || '…'}</p>;
  return (
    <div className="jars">
      {error && (
        <p className="err" role="alert">
          {error}
        </p>
      )}
      {jars.length === 0 && !creating && !error && (
        <div className="empty">
          <h2>{t('Spare auf ein Ziel')}</h2>
          <p className="small">
            {t(
              'Ein Topf ist ein eigenes Konto aus deinem Seed, mit eigenen Adressen und einem Ziel. Was du dorthin schickst, mischt sich nie mit deinem Hauptkonto.',
            )}
          </p>
        </div>
      )}
      {jars.map((jar) => {
        const goal = jar.kind.goal ?? 0;
        const progress = jarProgress(jar.balance, goal);
        return (
          <div key={jar.id} className="jar">
            <button type="button" className="jar-card" aria-label={t('{n} öffnen', { n: jar.name })} onClick={() => onOpen(jar.id)}>
              <span className="jar-head">
                <b>{jar.name}</b>
                <span className="mono">{progress >= 100 ? t('Ziel erreicht') : `${Math.floor(progress)} %`}</span>
              </span>
              <span className="goal-track">
                <i style={{ width: `${Math.max(progress, 1.5)}%` }} />
              </span>
              <span className="small">
                <b>{formatAmount(jar.balance)}</b> {t('von')} {formatAmount(goal)}
                {jar.balance < goal && <> · {t('noch {a}', { a: formatAmount(goal - jar.balance) })}</>}
              </span>
            </button>
            {editing === jar.id ? (
              <JarGoalForm
                jar={jar}
                onDone={(list) => {
                  if (list) setJars(list);
                  setEditing(null);
                }}
              />
            ) : (
              <button type="button" className="link small" onClick={() => setEditing(jar.id)}>
                {t('Ziel ändern')}
              </button>
            )}
          </div>
        );
      })}
      {creating ? (
        <NewJarForm
          onCancel={() => setCreating(false)}
          onCreated={(list) => {
            setJars(list);
            setCreating(false);
            toast(t('Topf angelegt'));
          }}
        />
      ) : (
        <button type="button" className="btn btn-line btn-block new-jar" onClick={() => setCreating(true)}>
          + {t('Neuer Topf')}
        </button>
      )}
      {!creating &&
        (finding ? (
          <DiscoverJarsForm
            onCancel={() => setFinding(false)}
            onFound={(list) => {
              const gained = list.length - jars.length;
              setJars(list);
              setFinding(false);
              toast(gained > 0 ? t('{n} Töpfe gefunden', { n: gained }) : t('Keine weiteren Töpfe gefunden'));
            }}
          />
        ) : (
          <button type="button" className="link small" onClick={() => setFinding(true)}>
            {t('Wallet wiederhergestellt? Bestehende Töpfe suchen')}
          </button>
        ))}
    </div>
  );
}

function JarGoalForm({ jar, onDone }: { jar: Jar; onDone: (jars: Jar[] | null) => void }) {
  const [text, setText] = useState(formatNumber(jar.kind.goal ?? 0));
  const [error, setError] = useState('');
  const save = async (e: FormEvent) => {
    e.preventDefault();
    const goal = parseGoal(text);
    if (goal === null) return setError(t('Ziel in sats eingeben'));
    try {
      onDone(jarsOf(await api.setJarGoal(jar.id, goal)));
    } catch (err) {
      setError(describeError(err));
    }
  };
  return (
    <form className="jar-form" onSubmit={save}>
      <input
        className="input"
        inputMode="numeric"
        autoFocus
        aria-label={t('Ziel in sats')}
        value={text}
        onChange={(e) => setText(e.target.value)}
      />
      <div className="pair">
        <button type="button" className="btn btn-line" onClick={() => onDone(null)}>
          {t('Abbrechen')}
        </button>
        <button type="submit" className="btn btn-primary">
          {t('Speichern')}
        </button>
      </div>
      <p className="err">{error}</p>
    </form>
  );
}

function NewJarForm({ onCancel, onCreated }: { onCancel: () => void; onCreated: (jars: Jar[]) => void }) {
  const [name, setName] = useState('Whole Coiner');
  const [goalText, setGoalText] = useState('100000000');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const goal = parseGoal(goalText);
  const ready = !busy && password !== '' && name.trim() !== '' && goal !== null;

  const pick = (sats: number) => {
    setGoalText(String(sats));
    if (name.trim() === '' || PRESET_NAMES().includes(name)) setName(presetName(sats));
  };
  const create = async (e: FormEvent) => {
    e.preventDefault();
    if (!ready) return;
    setBusy(true);
    setError('');
    try {
      onCreated(jarsOf(await api.createJar(name, goal, password)));
    } catch (err) {
      setError(describeError(err));
      setBusy(false);
    }
  };
  return (
    <form className="jar-form" onSubmit={create}>
      <h2>{t('Neuer Topf')}</h2>
      <div className="field">
        <label htmlFor="jar-name">{t('Name')}</label>
        <input id="jar-name" className="input" maxLength={40} value={name} onChange={(e) => setName(e.target.value)} />
      </div>
      <div className="field">
        <label htmlFor="jar-goal">{t('Ziel')}</label>
        <div className="seg" role="group" aria-label={t('Ziel')}>
          {GOAL_PRESETS.map((p) => (
            <button type="button" key={p.sats} aria-pressed={goal === p.sats} onClick={() => pick(p.sats)}>
              {presetName(p.sats)}
            </button>
          ))}
        </div>
        <input
          id="jar-goal"
          className="input"
          inputMode="numeric"
          value={goalText}
          onChange={(e) => setGoalText(e.target.value)}
        />
        <p className="small">
          {goal === null
            ? t('Ziel in sats eingeben')
            : t('= {a}', { a: formatAmount(goal, goal >= SATS_PER_BTC ? 'btc' : 'sats') })}
        </p>
      </div>
      <PasswordField label={t('Passwort zur Bestätigung')} name="jar-password" value={password} onChange={setPassword} />
      <p className="small">
        {t(
          'Der Topf ist das nächste BIP84-Konto deines Seeds. Andere Wallets finden es, wenn du dort die Kontonummer angibst.',
        )}
      </p>
      <p className="err">{error}</p>
      <div className="pair">
        <button type="button" className="btn btn-line" onClick={onCancel}>
          {t('Abbrechen')}
        </button>
        <button type="submit" className="btn btn-primary" disabled={!ready}>
          {t('Topf anlegen')}
        </button>
      </div>
    </form>
  );
}

function DiscoverJarsForm({ onCancel, onFound }: { onCancel: () => void; onFound: (jars: Jar[]) => void }) {
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const search = async (e: FormEvent) => {
    e.preventDefault();
    if (busy || password === '') return;
    setBusy(true);
    setError('');
    try {
      onFound(jarsOf(await api.discoverJars(password)));
    } catch (err) {
      setError(describeError(err));
      setBusy(false);
    }
  };
  return (
    <form className="jar-form" onSubmit={search}>
      <h2>{t('Bestehende Töpfe suchen')}</h2>
      <p className="small">
        {t(
          'Tarnovell prüft die Konten 1, 2, 3 … deines Seeds auf Transaktionen und legt jedes benutzte als Topf an. Das Ziel kannst du danach ändern.',
        )}
      </p>
      <PasswordField name="discover-password" value={password} onChange={setPassword} />
      <p className="err">{error}</p>
      <div className="pair">
        <button type="button" className="btn btn-line" disabled={busy} onClick={onCancel}>
          {t('Abbrechen')}
        </button>
        <button type="submit" className="btn btn-primary" disabled={busy || password === ''}>
          {t('Suchen')}
        </button>
      </div>
    </form>
  );
}
