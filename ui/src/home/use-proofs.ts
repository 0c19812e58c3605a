// Inclusion proofs of newly confirmed incoming payments, one at a time; a newer view drops the
// walk and whatever it still awaits. Answers the payments whose proof did not match.
import { useEffect, useRef, useState } from 'react';
import { api } from '../bridge/api';
import { useLatestAnswer } from '../bridge/latest-answer';
import type { WalletView } from '../bridge/replies';
import { proofCandidates, proofKey } from './changes';

export function useFailedProofs(view: WalletView | null): string[] {
  const [failed, setFailed] = useState<string[]>([]);
  const verified = useRef(new Set<string>());
  const proof = useLatestAnswer();
  useEffect(() => {
    if (!view) return;
    const asked = verified.current;
    let waiting: string | null = null;
    (async () => {
      for (const tx of proofCandidates(view, asked)) {
        const key = proofKey(view.account.id, tx.txid);
        asked.add(key);
        waiting = key;
        const answer = await proof(api.verifyTx(tx.txid).catch(() => null));
        waiting = null;
        if (answer === 'failed') setFailed((l) => (l.includes(tx.txid) ? l : [...l, tx.txid]));
      }
    })();
    return () => {
      proof.drop();
      // The payment whose answer was dropped is asked again with a later view.
      if (waiting !== null) asked.delete(waiting);
    };
  }, [view, proof]);
  return failed;
}
