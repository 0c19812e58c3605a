// Step dots and the head row of the onboarding flows.
import { t } from '../i18n/lang';
import { Icon } from './Icon';

export function StepDots({ n, of }: { n: number; of: number }) {
  return (
    <div className="steps" role="img" aria-label={t('Schritt {n} von {of}', { n, of })}>
      {Array.from({ length: of }, (_, i) => (
        <i key={i} className={i < n ? 'on' : undefined} />
      ))}
    </div>
  );
}

export function FlowHead({ onBack, step, of }: { onBack: () => void; step: number; of: number }) {
  return (
    <div className="flow-head">
      <button type="button" className="icon-btn" aria-label={t('Zurück')} onClick={onBack}>
        <Icon name="back" />
      </button>
      <StepDots n={step} of={of} />
    </div>
  );
}
