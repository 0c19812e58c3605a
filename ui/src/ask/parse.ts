// Reading a typed question: its normalised words, how well a knowledge entry's keys match it, and
// the intent, amount and recipient of a short command such as "send 50k bc1q…".
import { parseAmount } from '../format/amount';

export function normalise(text: string): string {
  return text
    .toLowerCase()
    .replace(/ä/g, 'ae')
    .replace(/ö/g, 'oe')
    .replace(/ü/g, 'ue')
    .replace(/ß/g, 'ss')
    .replace(/[^a-z0-9/=.\- ]+/g, ' ')
    .replace(/ +/g, ' ')
    .trim();
}

export function wordsOf(normalised: string): string[] {
  return normalised === '' ? [] : normalised.split(' ').map((w) => w.replace(/[.-]+$/, '')).filter((w) => w !== '');
}

export function score(keys: readonly string[], q: string, words: readonly string[]): number {
  let sum = 0;
  for (const raw of keys) {
    const k = normalise(raw);
    if (k.includes(' ')) {
      if (` ${q} `.includes(` ${k} `) || (k.length >= 8 && q.includes(k))) sum += 1 + k.split(' ').length;
    } else if (words.includes(k)) {
      sum += 1.5;
    } else if (
      k.length >= 4 &&
      words.some(
        (w) => (w.length > k.length && w.startsWith(k)) || (w.length >= 5 && w.length >= k.length - 2 && k.startsWith(w)),
      )
    ) {
      sum += 1;
    }
  }
  return sum;
}

export type Ranked<T> = { entry: T; score: number };

// Entries scoring above 0, best first; equal scores keep table order.
export function rank<T extends { keys: readonly string[] }>(entries: readonly T[], question: string): Ranked<T>[] {
  const q = normalise(question);
  const words = wordsOf(q);
  return entries
    .map((entry, i) => ({ entry, score: score(entry.keys, q, words), i }))
    .filter((r) => r.score > 0)
    .sort((a, b) => b.score - a.score || a.i - b.i)
    .map(({ entry, score: s }) => ({ entry, score: s }));
}

export type Intent =
  | 'send' | 'receive' | 'stack' | 'halving' | 'supply' | 'blocks' | 'fees' | 'price' | 'genesis' | 'unit'
  | 'settings' | 'coins' | 'accounts' | 'psbt' | 'lock' | 'tor' | 'help' | 'shitcoin' | 'satoshi' | 'hodl'
  | 'moon' | 'guide';

const INTENT_WORDS: Record<Intent, string> = {
  send: 'send sende senden schick schicke schicken pay zahl zahle bezahle',
  receive: 'receive empfangen empfang empfange adresse address request anfordern',
  stack: 'stack guthaben balance kontostand saldo',
  halving: 'halving halbierung',
  supply: 'supply angebot menge 21m',
  blocks: 'block blöcke bloecke blocks blockchain height höhe hoehe',
  fees: 'fee fees gebühr gebühren gebuehren mempool',
  price: 'price preis kurs',
  genesis: 'genesis',
  unit: 'einheit unit sats sat btc',
  settings: 'settings einstellungen optionen',
  coins: 'coins utxo utxos',
  accounts: 'konto konten account accounts tresor multisig',
  psbt: 'psbt',
  lock: 'lock sperren sperre',
  tor: 'tor onion',
  help: 'help hilfe ? befehle commands',
  shitcoin:
    'eth ethereum sol solana doge dogecoin xrp ripple ada cardano bnb altcoin altcoins shitcoin shitcoins token nft nfts crypto krypto usdt tether memecoin pepe shib ltc litecoin bch bcash web3',
  satoshi: 'satoshi quillano zitat quote whitepaper spruch',
  hodl: 'hodl hold halten',
  moon: 'wen moon lambo mond',
  guide: 'anleitung anleitungen handbuch guide guides howto tutorial',
};

const intentOfWord = new Map<string, Intent>();
for (const [intent, words] of Object.entries(INTENT_WORDS) as Array<[Intent, string]>)
  for (const w of words.split(' ')) if (!intentOfWord.has(w)) intentOfWord.set(w, intent);

export const INTENT_ENTRY: Partial<Record<Intent, string>> = {
  stack: 'stack', halving: 'halving', supply: 'supply', blocks: 'blocks', fees: 'fees', price: 'price',
  genesis: 'satoshi', satoshi: 'satoshi', coins: 'coins', tor: 'tor', help: 'help', shitcoin: 'altcoins',
  hodl: 'stack', moon: 'price',
};

const UNITS = new Set(['k', 'tsd', 'mio', 'sat', 'sats', 'btc', '₿']);
const OTHER_UNITS = new Set(
  'bitcoin bitcoins mbtc µbtc ubtc bit bits eur euro euros € $ usd chf gbp £ dollar dollars franken pfund tausend thousand million millione millionen mrd milliarde milliarden billion'.split(' '),
);
const AFTER_AMOUNT = new Set(['btc', '₿', 'k', 'tsd', 'mio']);
const NUMBER = /^(\d+(?:[.,]\d+)*)(k|tsd|mio|sats|sat|btc|₿)?$/;
const MAX_SATS = 2_100_000_000_000_000;

export type Parsed = { intent: Intent | null; amount: number | null; to: string | null; unit: 'sats' | 'btc' | null; badAmount: boolean };

// The satoshis of a number with its unit, or null when it is no valid amount.
export function convertAmount(number: string, unit: string | null): number | null {
  if ((number.match(/[.,]/g) ?? []).length >= 2) return null;
  const n = number.replace(',', '.');
  let sats: number | null;
  if (unit === 'btc' || unit === '₿') sats = parseAmount(n, 'btc');
  else if (unit === 'k' || unit === 'tsd' || unit === 'mio') {
    const factor = unit === 'mio' ? 1_000_000 : 1_000;
    const [whole, frac = ''] = n.split('.');
    if (frac.length > 2) return null;
    sats = Number(whole) * factor + Number(frac.padEnd(2, '0')) * (factor / 100);
  } else sats = /^\d+$/.test(n) ? Number(n) : null;
  return sats !== null && Number.isSafeInteger(sats) && sats >= 1 && sats <= MAX_SATS ? sats : null;
}

export function parseIntent(raw: string): Parsed {
  const tokens = raw.trim().split(/\s+/).filter((x) => x !== '');
  const out: Parsed = { intent: null, amount: null, to: null, unit: null, badAmount: false };
  for (let i = 0; i < tokens.length; i++) {
    const token = tokens[i];
    const low = token.toLowerCase();
    if (token.length >= 25) {
      if (out.to === null) out.to = token;
      continue;
    }
    const m = low.match(NUMBER);
    if (m && out.amount === null && !out.badAmount) {
      let unit = m[2] ?? null;
      if (unit === null && i + 1 < tokens.length && UNITS.has(tokens[i + 1].toLowerCase())) unit = tokens[++i].toLowerCase();
      const sats = convertAmount(m[1], unit);
      if (sats === null) out.badAmount = true;
      else out.amount = sats;
      continue;
    }
    if (OTHER_UNITS.has(low) || (out.amount !== null && AFTER_AMOUNT.has(low))) {
      out.badAmount = true;
      out.amount = null;
      continue;
    }
    const intent = intentOfWord.get(low);
    if (/^\d/.test(low) && !intent) {
      out.badAmount = true;
      continue;
    }
    if (intent) {
      if (intent === 'unit') {
        if (low === 'sats' || low === 'sat') out.unit = 'sats';
        else if (low === 'btc') out.unit = 'btc';
      }
      if (out.intent === null || out.intent === 'unit') out.intent = intent;
    }
  }
  if (out.to !== null && out.intent === null) out.intent = 'send';
  return out;
}
