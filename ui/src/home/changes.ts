// What changed between two synchronised views of an account: the notification and toast a new
// view brings, and which incoming payments still want an inclusion proof.
import type { Tx, WalletView } from '../bridge/replies';

export type Baseline = { txids: Set<string>; pendingIn: Set<string>; total: number };

export type Notice =
  | { kind: 'goal'; name: string }
  | { kind: 'milestone'; milestone: number }
  | { kind: 'incoming'; sum: number };

export type Change = { baseline: Baseline; event: 'incoming' | 'confirmed' | null; notice: Notice | null };

export function baselineOf(v: WalletView): Baseline {
  return {
    txids: new Set(v.txs.map((tx) => tx.txid)),
    pendingIn: new Set(v.txs.filter((tx) => tx.delta > 0 && tx.confirmations === 0).map((tx) => tx.txid)),
    total: v.balance.total,
  };
}

// The first synchronised view after a start or a switch (no old baseline) never notifies.
export function changeOf(old: Baseline | null, v: WalletView, crossed: (a: number, b: number) => number | null): Change {
  const baseline = baselineOf(v);
  if (!old) return { baseline, event: null, notice: null };
  const incoming = v.txs.filter((tx) => !old.txids.has(tx.txid) && tx.delta > 0);
  let event: Change['event'] = null;
  if (incoming.length > 0) event = 'incoming';
  else if (v.txs.some((tx) => old.pendingIn.has(tx.txid) && tx.confirmations > 0)) event = 'confirmed';

  const total = v.balance.total;
  const kind = v.account.kind;
  const goal = typeof kind.goal === 'number' ? kind.goal : null;
  let notice: Notice | null = null;
  const milestone = crossed(old.total, total);
  if (kind.type === 'jar' && goal !== null && old.total < goal && total >= goal) {
    notice = { kind: 'goal', name: v.account.name };
  } else if (milestone !== null) {
    notice = { kind: 'milestone', milestone };
  } else if (incoming.length > 0) {
    notice = { kind: 'incoming', sum: incoming.reduce((s, tx) => s + tx.delta, 0) };
  }
  return { baseline, event, notice };
}

export const PROOFS_PER_VIEW = 5;
export const PROOF_DEPTH = 1008;

export const proofKey = (account: string, txid: string) => `${account}:${txid}`;

// Confirmed incoming payments of the view not yet sent for a proof, in list order, at most five.
export function proofCandidates(v: WalletView, asked: ReadonlySet<string>): Tx[] {
  return v.txs
    .filter(
      (tx) =>
        tx.delta > 0 &&
        tx.confirmations >= 1 &&
        tx.confirmations <= PROOF_DEPTH &&
        !asked.has(proofKey(v.account.id, tx.txid)),
    )
    .slice(0, PROOFS_PER_VIEW);
}
