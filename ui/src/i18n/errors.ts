// Failure texts of the core, shown in the page's language. The core answers in German; in English
// a text is looked up whole, then matched against the rules for texts that carry values, and
// otherwise shown as the core wrote it.
import { language, t } from './lang';
import { table } from './table';
import { coreTemplates } from './core-texts';

type Rule = { de: RegExp; en: (m: RegExpMatchArray) => string };

const rules: Rule[] = [
  {
    de: /^Guthaben reicht nicht: es fehlen (\d+) sats inklusive Gebühr$/,
    en: (m) => `Not enough funds: ${m[1]} sats short including fee`,
  },
  {
    de: /^Gebühr über ([\d.]+) sat\/vB wird aus Sicherheitsgründen blockiert$/,
    en: (m) => `Fees above ${m[1]} sat/vB are blocked for safety`,
  },
  { de: /^Tor verbindet noch \((\d+) %\)$/, en: (m) => `Tor is still connecting (${m[1]} %)` },
  { de: /^Tor ist nicht verfügbar: ([\s\S]*)$/, en: (m) => `Tor is unavailable: ${translateError(m[1])}` },
  { de: /^Dateifehler: ([\s\S]*)$/, en: (m) => `File error: ${m[1]}` },
  {
    de: /^Eine leere Wallet-Datenbank wurde als (.+) beiseitegelegt; das Konto wird beim nächsten Abgleich neu aufgebaut$/,
    en: (m) => `An empty wallet database was set aside as ${m[1]}; the account is rebuilt at the next sync`,
  },
  {
    de: /^([\s\S]*)\. Neue Konten sind gesperrt, bis das geklärt ist\.$/,
    en: (m) => `${translateError(m[1])}. New accounts are blocked until this is resolved.`,
  },
];

// Texts of our own shell that carry names ("Befehl „{command}“ …"): each placeholder matches any
// text and is carried over unchanged.
const templates: Rule[] = Object.entries(coreTemplates).map(([de, en]) => {
  const names: string[] = [];
  const source = de
    .split(/(\{\w+\})/)
    .map((part) => {
      const m = part.match(/^\{(\w+)\}$/);
      if (!m) return part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
      names.push(m[1]);
      return '([\\s\\S]*?)';
    })
    .join('');
  const re = new RegExp(`^${source}$`);
  return {
    de: re,
    en: (m) => en.replace(/\{(\w+)\}/g, (_, name: string) => m[names.indexOf(name) + 1] ?? ''),
  };
});

export function translateError(text: string): string {
  if (language() === 'de') return text;
  const whole = table[text];
  if (whole !== undefined) return whole;
  for (const rule of [...rules, ...templates]) {
    const m = text.match(rule.de);
    if (m) return rule.en(m);
  }
  return text;
}

function failureText(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return failure.message;
  return '';
}

export function describeError(failure: unknown): string {
  const text = failureText(failure);
  return text === '' ? t('Unbekannter Fehler') : translateError(text);
}

export function isLockedError(failure: unknown): boolean {
  return failureText(failure) === 'Wallet ist gesperrt';
}
