// The wallet view the core answers for one account, and the other answers the home screen holds,
// as the screens read them.
import type { AccountKind } from '../format/names';

export type Tx = {
  txid: string;
  delta: number;
  fee: number | null;
  fee_rate: number | null;
  height: number | null;
  time: number | null;
  confirmations: number;
  can_bump: boolean;
  label: string | null;
};

export type Coin = {
  outpoint: string;
  value: number;
  address: string;
  confirmations: number;
  change: boolean;
  frozen: boolean;
  label: string | null;
  heir_from: number | null;
};

export type Balance = { spendable: number; confirmed?: number; incoming: number; frozen: number; total: number };

export type Timelock = {
  blocks: number;
  role: 'owner' | 'heir';
  opens_at: number | null;
  blocks_left: number | null;
  heir_spendable: number;
};

export type VaultPath = {
  threshold: number;
  keys: number;
  blocks: number;
  mine: boolean;
  opens_at?: number | null;
  blocks_left: number | null;
  spendable: number;
};

export type WalletView = {
  network: string;
  fingerprint?: string;
  tip_height: number;
  account: { id: string; name: string; kind: AccountKind; descriptor?: string };
  balance: Balance;
  txs: Tx[];
  utxos: Coin[];
  timelock: Timelock | null;
  vault: { keys: number; paths: VaultPath[] } | null;
};

export type BlockSummary = { height: number; time: number; tx_count: number | null; fullness: number | null };

export type Dca = {
  invested: number | null;
  avg_price: number | null;
  pnl: number | null;
  pnl_pct: number | null;
  unpriced: number;
};

export type FiatView = { price: number; currency: string; dca: Dca | null };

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
