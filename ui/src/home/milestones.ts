// The stack's milestones and the progress bars under the balance.
export const MILESTONES = [
  10_000, 100_000, 1_000_000, 2_100_000, 5_000_000, 10_000_000, 21_000_000, 50_000_000, 100_000_000, 210_000_000,
  500_000_000, 1_000_000_000, 2_100_000_000,
] as const;

export const WHOLECOINER = 100_000_000;

// The first milestone above the amount, or null above the last.
export function nextMilestone(sats: number): number | null {
  return MILESTONES.find((m) => m > sats) ?? null;
}

// The last milestone at or below the amount, 0 below the first.
export function previousMilestone(sats: number): number {
  let last = 0;
  for (const m of MILESTONES) if (m <= sats) last = m;
  return last;
}

// The highest milestone passed on the way from `old` to `now`, or null.
export function crossedMilestone(old: number, now: number): number | null {
  let crossed: number | null = null;
  for (const m of MILESTONES) if (old < m && m <= now) crossed = m;
  return crossed;
}

// What a progress bar under the balance shows: its width in percent, the amount still missing
// (null once reached) and the target.
export type GoalBar = { width: number; missing: number | null; target: number };

export function jarBar(total: number, goal: number): GoalBar {
  const progress = goal > 0 ? Math.min(100, (total / goal) * 100) : 100;
  return { width: Math.max(progress, 2), missing: total >= goal ? null : goal - total, target: goal };
}

export function milestoneBar(total: number): GoalBar | null {
  const next = nextMilestone(total);
  if (total === 0 || next === null) return null;
  const prev = previousMilestone(total);
  const progress = ((total - prev) / (next - prev)) * 100;
  return { width: Math.max(progress, 2), missing: next - total, target: next };
}
