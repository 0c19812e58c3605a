// The send form's rules as plain functions: the fee rate chosen, when the form may continue, and
// the request it sends to the core.
import { amountInputText, parseAmount, type Unit } from '../format/amount';
import type { FeeRates, WalletView } from '../bridge/replies';

export type Speed = 'fast' | 'normal' | 'slow' | 'custom';

export const MAX_EXTRA_RECIPIENTS = 49;

export type Extra = { id: number; to: string; amount: string; address: string | null; err: string };

export const isHeirView = (view: WalletView): boolean => view.timelock?.role === 'heir';

export function available(view: WalletView): number {
  return isHeirView(view) ? (view.timelock?.heir_spendable ?? 0) : view.balance.spendable;
}

// A typed fee rate: its first comma read as a decimal point, at least 1 sat/vB.
export function customFeeRate(text: string): number | null {
  const s = text.trim().replace(',', '.');
  if (s === '') return null;
  const n = Number(s);
  return Number.isFinite(n) && n >= 1 ? n : null;
}

export function chosenFeeRate(speed: Speed, rates: FeeRates | null, custom: string): number | null {
  if (speed === 'custom') return customFeeRate(custom);
  return rates ? rates[speed] : null;
}

// An amount field's text rewritten for another unit; text that is no amount stays as it is.
export function rewriteAmount(text: string, from: Unit, to: Unit): string {
  const sats = parseAmount(text, from);
  return sats === null ? text : amountInputText(sats, to);
}

export function extraAmount(extra: Extra, unit: Unit): number | null {
  const sats = parseAmount(extra.amount, unit);
  return sats !== null && sats > 0 ? sats : null;
}

export type Compose = {
  address: string | null;
  amount: number | null;
  sendAll: boolean;
  feeRate: number | null;
  extras: Extra[];
  unit: Unit;
};

export function composeReady(c: Compose): boolean {
  if (!c.address || c.feeRate === null) return false;
  if (!c.extras.every((e) => e.address && extraAmount(e, c.unit) !== null)) return false;
  return c.sendAll ? c.extras.length === 0 : c.amount !== null && c.amount > 0;
}

export type SendRequest = {
  recipients: Array<{ address: string; amount: number | null; payjoin?: string | null }>;
  feeRate: number;
  coins: string[] | null;
  path: number | null;
};

// The payjoin link goes along only with a single recipient and a fixed amount.
export function sendRequest(
  c: Compose & { payjoin: string | null; coins: string[] | null; path: number | null },
): SendRequest {
  const single = c.extras.length === 0 && !c.sendAll;
  return {
    recipients: [
      { address: c.address as string, amount: c.sendAll ? null : c.amount, payjoin: single ? c.payjoin : null },
      ...c.extras.map((e) => ({ address: e.address as string, amount: extraAmount(e, c.unit) })),
    ],
    feeRate: c.feeRate as number,
    coins: c.coins && c.coins.length > 0 ? c.coins : null,
    path: c.path,
  };
}

// The first spending path that holds one of this wallet's keys.
export function firstOwnPath(view: WalletView): number {
  const i = view.vault?.paths.findIndex((p) => p.mine) ?? -1;
  return i < 0 ? 0 : i;
}

// Coins a user may pick: not frozen, and confirmed or change of an own payment.
export function pickableCoins(view: WalletView) {
  return view.utxos.filter((c) => !c.frozen && (c.confirmations > 0 || c.change));
}
