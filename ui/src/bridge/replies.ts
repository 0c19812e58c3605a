// Every answer the core sends the page, as the core writes it: one description that the bridge's
// methods return and the screens read.

// --- Status and session ---------------------------------------------------------------------

export type TorState = { state: 'off' | 'starting' | 'ready' | 'failed'; progress?: number; message?: string };

export type MacPreferences = { tray: boolean; notify: boolean; sound: boolean; widget: boolean; widget_amounts: boolean };

export type AppStatus = {
  has_wallet: boolean;
  unlocked: boolean;
  network: string | null;
  server: string | null;
  explorer: string | null;
  tor: TorState;
  fiat: string;
  language: string | null;
  show_blocks: boolean;
  unit: string;
  auto_update: boolean | null;
  ramp: boolean;
  touch_id: boolean | null;
  mac?: MacPreferences;
};

export type PasswordStrength = { ok: boolean; level: number; too_short: boolean };

// --- Accounts -------------------------------------------------------------------------------

// Views tag the kind by "type", the stored list by "kind"; the other fields follow the kind
// (goal of a jar, device of a hardware account, paths of a vault, role of an inheritance).
export type AccountKind = { type?: string; kind?: string; [key: string]: unknown };

export type AccountEntry = { id: string; name: string; kind: AccountKind; balance: number };

// The account list as list_accounts and every account-changing command answer it.
export type AccountsView = {
  active: string;
  accounts: AccountEntry[];
  cosigner_key: string;
  cosigner_code: string;
  error: string | null;
  rollback: string[] | null;
};

export type KeyCode = { code: string; mine: boolean };

export type DeviceInfo = { id: string; kind: string; fingerprint: string | null; hint: string | null };

// --- The wallet view of one account ---------------------------------------------------------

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

// Fields marked optional are always sent; the screens do without them.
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

// --- Chain, prices and proofs ---------------------------------------------------------------

export type BlockSummary = { height: number; time: number; tx_count: number | null; fullness: number | null };

export type FeeRates = { fast: number; normal: number; slow: number };

export type Dca = {
  currency: string;
  price: number;
  value: number;
  invested: number;
  avg_price: number | null;
  pnl: number;
  pnl_pct: number | null;
  unpriced: number;
};

// Null while no price is known.
export type FiatView = { price: number; currency: string; dca: Dca | null };

export type TxPrice = { then: number; now: number; currency: string };

// Null when the transaction has no block yet or no proof could be asked for.
export type ProofVerdict = 'proven' | 'weak' | 'failed' | 'unavailable' | null;

export type FlowInput = { address: string; value: number | null; mine: boolean };
export type FlowOutput = { address: string; value: number | null; mine: boolean; change: boolean };
export type TxFlow = { inputs: FlowInput[]; outputs: FlowOutput[]; fee: number | null };

export type UpdateInfo = { version: string; notes?: string | null };

// --- Receiving and sending ------------------------------------------------------------------

export type ReceiveInfo = { address: string; index: number; uri: string; qr: string; label: string | null };

export type ParsedRecipient = { address: string; label: string | null; payjoin: boolean; amount: number | null };

export type PreviewRecipient = { address: string; amount: number; first: boolean; similar: string | null };

export type TxPreview = {
  amount: number;
  fee: number;
  fee_rate: number;
  vsize: number;
  change: number;
  total: number;
  recipients: PreviewRecipient[];
  is_bump: boolean;
  signatures: number;
  required: number;
  txid: string;
  reduced_by: number;
};

export type SendOutcome =
  | { status: 'sent'; txid: string; payjoin: boolean | null }
  | { status: 'partial'; psbt: string; signatures: number; required: number; preview: TxPreview }
  | { status: 'ready' | 'review'; preview: TxPreview };
