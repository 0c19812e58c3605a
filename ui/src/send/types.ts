// What the send flow reads of the core's answers: the wallet view, the prepared transaction and
// the outcome of signing.
export type Coin = {
  outpoint: string;
  value: number;
  address: string;
  label: string | null;
  frozen: boolean;
  confirmations: number;
  change: boolean;
  heir_from?: number | null;
};

export type VaultPathView = {
  threshold: number;
  keys: number;
  blocks: number;
  mine: boolean;
  blocks_left: number | null;
  spendable: number;
};

export type SendWalletView = {
  account: { id: string; name: string; kind?: { type?: string; device?: string } };
  balance: { total: number; spendable: number };
  timelock?: { role: string; heir_spendable: number } | null;
  vault?: { paths: VaultPathView[] } | null;
  utxos: Coin[];
  tip_height: number;
};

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

export type FeeRates = { fast: number; normal: number; slow: number };
