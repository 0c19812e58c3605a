// Jar goals: typed with any digit grouping, shown as progress.
export const GOAL_PRESETS = [
  { sats: 100_000_000, name: 'Whole Coiner' },
  { sats: 10_000_000, name: '0,1 BTC' },
  { sats: 1_000_000, name: '1 Million sats' },
] as const;

// The goal in sats, or null: separators (blanks, dots, commas, underscores, apostrophes) are
// dropped; what is left must be a whole number above 0.
export function parseGoal(text: string): number | null {
  const digits = text.replace(/[\s.,_']/g, '');
  if (!/^\d+$/.test(digits)) return null;
  const n = Number(digits);
  return Number.isSafeInteger(n) && n > 0 ? n : null;
}

export const jarProgress = (balance: number, goal: number): number =>
  goal > 0 ? Math.min(100, (balance / goal) * 100) : 100;
