// The licences of what Tarnovell is built from, made at build time; loaded once, when first shown.
import { useEffect, useState } from 'react';
import type { LicenseData } from '../../build-tools/licenses';
import { t } from '../i18n/lang';
import { describeError } from '../i18n/errors';
import { ErrorLine } from '../components/ErrorLine';
import { useLatestAnswer } from '../bridge/latest-answer';

let loading: Promise<LicenseData> | null = null;
const loadLicenses = () => (loading ??= import('virtual:licenses').then((m) => m.default));

export function LicensesView() {
  const [data, setData] = useState<LicenseData | null>(null);
  const [error, setError] = useState('');
  const answers = useLatestAnswer();
  useEffect(() => {
    answers
      .shown(
        loadLicenses().catch((e: unknown) => {
          loading = null;
          throw e;
        }),
      )
      .then(setData, (e: unknown) => setError(describeError(e)));
  }, [answers]);
  if (!data) return error ? <ErrorLine text={error} /> : <span className="spin" />;
  return (
    <div className="licenses">
      <p className="lede">
        {t('Tarnovell ist Open Source und baut auf freier Software auf: Die Oberfläche bündelt Pakete aus npm, die Programme nutzen Bibliotheken aus Debian. Hier stehen ihre Lizenzen, beim Bauen aus genau diesen Paketen erzeugt.')}
      </p>
      <div className="menu-group eyebrow">{t('Oberfläche (npm)')}</div>
      {data.npm.map((p) => (
        <details key={`${p.name}@${p.version}`} className="license">
          <summary>
            <span>{`${p.name} ${p.version}`}</span>
            <span className="detail">{p.license}</span>
          </summary>
          <pre className="selectable">{p.text}</pre>
        </details>
      ))}
      <div className="menu-group eyebrow">{t('Bibliotheken (Debian)')}</div>
      {data.debian.map((p) => (
        <details key={p.name} className="license">
          <summary>
            <span>{p.name}</span>
          </summary>
          <pre className="selectable">{p.text}</pre>
        </details>
      ))}
    </div>
  );
}
