// The network a new wallet lives on.
import { t } from '../i18n/lang';

export type Network = 'bitcoin' | 'signet' | 'testnet4';

const networks: Array<{ id: Network; name: string; hint: string }> = [
  { id: 'bitcoin', name: 'Bitcoin', hint: 'Echtes Geld' },
  { id: 'signet', name: 'Signet', hint: 'Testgeld' },
  { id: 'testnet4', name: 'Testnet4', hint: 'Testgeld' },
];

export function NetworkChoice({ value, onChange }: { value: Network; onChange: (n: Network) => void }) {
  return (
    <div className="field">
      <span className="label" id="network-label">
        {t('Netzwerk')}
      </span>
      <div className="seg" role="group" aria-labelledby="network-label">
        {networks.map((n) => (
          <button type="button" key={n.id} aria-pressed={value === n.id} onClick={() => onChange(n.id)}>
            {n.name}
            <small>{t(n.hint)}</small>
          </button>
        ))}
      </div>
    </div>
  );
}
