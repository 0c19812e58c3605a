// The hardware wallets on this computer to choose from; searched again on request.
import { useCallback, useEffect, useState } from 'react';
import { api } from '../bridge/api';
import { useLatestAnswer } from '../bridge/latest-answer';
import { t } from '../i18n/lang';
import { describeError, translateError } from '../i18n/errors';
import { deviceName } from '../format/names';
import type { DeviceInfo } from '../bridge/replies';
import { ErrorLine } from '../components/ErrorLine';

type Props = { onPick: (device: DeviceInfo) => void; busy?: boolean };

export function DevicePicker({ onPick, busy = false }: Props) {
  const [devices, setDevices] = useState<DeviceInfo[] | null>(null);
  const [searching, setSearching] = useState(true);
  const [error, setError] = useState('');

  const answers = useLatestAnswer();
  const find = useCallback(() => {
    answers(api.hwDevices())
      .then(
        (found) => setDevices(Array.isArray(found) ? found : []),
        (e: unknown) => setError(describeError(e)),
      )
      .finally(() => setSearching(false));
  }, [answers]);
  const search = () => {
    setSearching(true);
    setError('');
    find();
  };
  useEffect(find, [find]);

  return (
    <div className="device-picker">
      {devices !== null && devices.length === 0 && (
        <p className="small">{t('Kein Gerät gefunden. Anschließen, entsperren und beim Ledger die Bitcoin-App öffnen.')}</p>
      )}
      {devices?.map((d) => (
        <button
          type="button"
          key={d.id}
          className="account-entry device"
          disabled={busy || d.fingerprint === null}
          onClick={() => onPick(d)}
        >
          <span className="account-who">
            <b>{deviceName(d.kind)}</b>
            <span className="small">
              {d.fingerprint !== null
                ? t('Fingerprint {f}', { f: d.fingerprint })
                : d.hint
                  ? translateError(d.hint)
                  : t('Gerät entsperren')}
            </span>
          </span>
          {d.fingerprint !== null && <span className="mono">{t('Wählen')}</span>}
        </button>
      ))}
      <ErrorLine text={error} />
      <button type="button" className="btn btn-line btn-block" disabled={searching} onClick={search}>
        {searching && <span className="spin" />}
        {t('Erneut suchen')}
      </button>
    </div>
  );
}
