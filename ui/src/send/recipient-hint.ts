// A hint for text that is plainly meant for another network: a Lightning invoice or an address of
// another coin. Shown in place of the core's refusal, which would only say "not an address".
import { t } from '../i18n/lang';

const B58 = '[1-9A-HJ-NP-Za-km-z]';

// First match wins; `i` marks the rows that ignore case.
const COINS: Array<[RegExp, string]> = [
  [/^0x[0-9a-f]{40}$/i, 'Ethereum'],
  [/^[\w-]+\.eth$/i, 'Ethereum'],
  [/^(bitcoincash:.*|q[02-9ac-hj-np-z]{41})$/i, 'Bitcoin Cash'],
  [new RegExp(`^(ltc1.*|[LM]${B58}{26,33})$`), 'Litecoin'],
  [new RegExp(`^D${B58}{25,34}$`), 'Dogecoin'],
  [new RegExp(`^T${B58}{33}$`), 'Tron'],
  [new RegExp(`^r${B58}{24,34}$`), 'XRP'],
  [/^addr1[a-z0-9]{50,}$/, 'Cardano'],
  [new RegExp(`^[48]${B58}{94}$`), 'Monero'],
  [new RegExp(`^${B58}{32,44}$`), 'Solana'],
];

const LIGHTNING = /^(lightning:)?ln(bc|tb|bcrt)[0-9]+[a-z0-9]*$/i;

export function nonBitcoinHint(input: string): string | null {
  const text = input.trim().replace(/^(ethereum|solana|litecoin|dogecoin):/i, '');
  if (LIGHTNING.test(text)) return t('Das ist eine Lightning-Rechnung. Tarnovell zahlt nur on-chain.');
  for (const [pattern, coin] of COINS) {
    if (pattern.test(text)) return t('Das ist eine {c}-Adresse. Tarnovell kennt nur Bitcoin. Keine Shitcoins.', { c: coin });
  }
  return null;
}
