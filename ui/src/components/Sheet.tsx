// The frame every secondary view opens in: a backdrop and a dialog rising from the bottom.
import { useEffect, useId, type ReactNode } from 'react';
import { t } from '../i18n/lang';
import { Icon } from './Icon';

type Props = { title: ReactNode; onClose: () => void; onBack?: () => void; children: ReactNode };

export function Sheet({ title, onClose, onBack, children }: Props) {
  const titleId = useId();
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
  const textTitle = typeof title === 'string';
  return (
    <>
      <div className="backdrop" onClick={onClose} />
      <section className="sheet" role="dialog" aria-modal="true" aria-labelledby={textTitle ? titleId : undefined}>
        <header className="sheet-head">
          <div className={onBack ? 'sheet-title with-back' : 'sheet-title'}>
            {onBack && (
              <button type="button" className="icon-btn" aria-label={t('Zurück')} onClick={onBack}>
                <Icon name="back" />
              </button>
            )}
            <h2 id={titleId}>{title}</h2>
          </div>
          <button type="button" className="icon-btn" aria-label={t('Schließen')} onClick={onClose}>
            <Icon name="close" />
          </button>
        </header>
        <div className="sheet-body">{children}</div>
      </section>
    </>
  );
}
