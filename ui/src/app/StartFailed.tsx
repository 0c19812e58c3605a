// When the very first status call fails (the core cannot be reached), the page says so and offers
// to try again instead of staying empty.
import { t } from '../i18n/lang';

type Props = { error: string; busy: boolean; onRetry: () => void };

export function StartFailed({ error, busy, onRetry }: Props) {
  return (
    <div className="unlock start-failed">
      <div className="wordmark">
        tarnovell<span>.</span>
      </div>
      <p className="slogan">{t('Tarnovell erreicht seinen Kern nicht.')}</p>
      <div className="unlock-form">
        <p className="err selectable" role="alert">
          {error}
        </p>
        <button type="button" className="btn btn-primary btn-block" disabled={busy} onClick={onRetry} autoFocus>
          {busy ? <span className="spin" /> : t('Erneut versuchen')}
        </button>
      </div>
    </div>
  );
}
