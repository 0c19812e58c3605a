// What the home screen reads of a wallet view: who may send, who receives, which accounts are
// shared; and the unit the balance shows.
import type { WalletView } from '../bridge/replies';

export type UnitMode = 'sats' | 'btc' | 'fiat';

export const isHeirView = (v: WalletView | null): boolean => v?.timelock?.role === 'heir';

export function canSend(v: WalletView | null): boolean {
  if (!v?.balance) return false;
  return isHeirView(v) ? (v.timelock?.heir_spendable ?? 0) > 0 : v.balance.spendable > 0;
}

// Shared accounts: an address should be checked on a second device before larger deposits.
export function isShared(v: WalletView | null): boolean {
  const type = v?.account.kind.type;
  return type === 'multisig' || type === 'inheritance' || type === 'vault';
}
