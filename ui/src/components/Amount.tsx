// A large amount whose font shrinks to fit its container.
import { formatNumber, SATS_PER_BTC, splitBtc } from '../format/amount';

type Props = { sats: number; className?: string; unit?: boolean; max?: number; in?: 'btc' | 'sats' };

export function Amount({ sats, className = 'amount', unit = false, max = 64, in: shownIn = 'btc' }: Props) {
  const negative = sats < 0;
  const abs = Math.abs(sats);
  let chars: number;
  let body;
  if (shownIn === 'sats') {
    const text = formatNumber(abs);
    chars = text.length + (negative ? 1 : 0) + 3;
    body = (
      <>
        <span className={abs === 0 ? 'dim' : 'lit'}>{(negative ? '\u2212' : '') + text}</span>
        <span className="unit">sats</span>
      </>
    );
  } else {
    const { dim, lit } = splitBtc(abs);
    chars = dim.length + lit.length + (negative ? 1 : 0) + (unit ? 2.5 : 0);
    body = (
      <>
        {negative && <span className="lit">{'\u2212'}</span>}
        <span className="dim">{dim}</span>
        <span className="lit">{lit}</span>
        {unit && <span className="unit">BTC</span>}
      </>
    );
  }
  const label = shownIn === 'sats' ? `${abs} sats` : `${abs / SATS_PER_BTC} Bitcoin`;
  return (
    <div className="amount-box">
      <div className={className} style={{ fontSize: `min(${max}px, calc(100cqi / ${(chars * 0.66).toFixed(2)}))` }} aria-label={label}>
        {body}
      </div>
    </div>
  );
}
