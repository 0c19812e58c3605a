// The big balance cycles through its units on a tap.
import type { UnitMode } from './view';

export function nextUnitMode(mode: UnitMode, fiatKnown: boolean): UnitMode {
  const cycle: UnitMode[] = fiatKnown ? ['sats', 'btc', 'fiat'] : ['sats', 'btc'];
  const at = cycle.indexOf(mode);
  return at < 0 ? 'sats' : cycle[(at + 1) % cycle.length];
}
