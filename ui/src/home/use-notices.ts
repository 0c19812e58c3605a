// Notices from one synced view to the next: a jar's goal reached, a milestone crossed, a payment
// in. The first view after the start or a switch only sets the baseline.
import { useCallback, useMemo, useRef } from 'react';
import { sendMacEvent } from '../bridge/mac-ui';
import type { WalletView } from '../bridge/replies';
import { useToast } from '../components/Toasts';
import { formatAmount } from '../format/amount';
import { t } from '../i18n/lang';
import { changeOf, type Baseline } from './changes';
import { crossedMilestone } from './milestones';

export function useNotices() {
  const toast = useToast();
  const baseline = useRef<Baseline | null>(null);
  const notify = useCallback(
    (v: WalletView) => {
      const change = changeOf(baseline.current, v, crossedMilestone);
      baseline.current = change.baseline;
      if (change.event) sendMacEvent(change.event);
      const n = change.notice;
      if (n?.kind === 'goal') toast(t('Ziel erreicht: {n} ist voll. Stay humble, stack sats.', { n: n.name }));
      else if (n?.kind === 'milestone')
        toast(t('Meilenstein: {m} im Stack. Stay humble, stack sats.', { m: formatAmount(n.milestone) }));
      else if (n?.kind === 'incoming') toast(t('+{a} eingegangen. Willkommen im Stack.', { a: formatAmount(n.sum) }));
    },
    [toast],
  );
  const forget = useCallback(() => {
    baseline.current = null;
  }, []);
  return useMemo(() => ({ notify, forget }), [notify, forget]);
}
