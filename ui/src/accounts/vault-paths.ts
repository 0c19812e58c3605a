// The spending paths a vault form sends: a decaying vault (m of n today, fewer after a time
// without movement) or heirs in order (the owner alone, then each heir after a longer period).
import type { VaultPathIn } from '../bridge/api';

export type VaultMode = 'decay' | 'heirs';
export type Heir = { key: string; blocks: number };

export const MAX_HEIRS = 3;
export const NEW_HEIR_BLOCKS = 65_000;

export function laterThreshold(later: number, threshold: number): number {
  return Math.min(later, threshold - 1);
}

export function decayPaths(otherKeys: number, threshold: number, later: number, blocks: number): VaultPathIn[] {
  const all = Array.from({ length: otherKeys + 1 }, (_, i) => i);
  return [
    { threshold, keys: all, blocks: 0 },
    { threshold: laterThreshold(later, threshold), keys: all, blocks },
  ];
}

export function heirPaths(heirs: Heir[]): VaultPathIn[] {
  return [{ threshold: 1, keys: [0], blocks: 0 }, ...heirs.map((h, i) => ({ threshold: 1, keys: [i + 1], blocks: h.blocks }))];
}

// Each further heir waits longer than the one before.
export function heirOrderValid(heirs: Heir[]): boolean {
  return heirs.every((h, i) => i === 0 || h.blocks > heirs[i - 1].blocks);
}
