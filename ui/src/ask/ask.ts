// Asking the command sheet: a typed text (or a chip's entry) becomes an action, a log entry, or
// both. Everything runs in the page; questions are never sent anywhere.
import { language } from '../i18n/lang';
import { t } from '../i18n/lang';
import { liveAnswer, unitAnswer, type Act, type Answer, type Context, type Line } from './answers';
import { ENTRIES, entryById, STOP_WORDS, type Entry } from './knowledge';
import { INTENT_ENTRY, normalise, parseIntent, rank, wordsOf } from './parse';

export type Guide = { id: string; title: string; intro: string; steps: string[] };

export type LogEntry = { q: string; lines: Line[]; acts: Act[]; more: string[]; bare: boolean };

const reply = (q: string, a: Answer, more = a.more, bare = false): LogEntry => ({ q, lines: a.lines, acts: a.acts, more, bare });

// The answer of one entry, with a guide button when its answer has none yet.
export async function answerEntry(entry: Entry, ctx: Context): Promise<Answer | null> {
  const lang = language();
  const a: Answer | null = entry.live
    ? await liveAnswer(entry.id, ctx)
    : { lines: (entry.a ?? []).map((x) => x[lang]), acts: [], more: [] };
  if (a && entry.guide && !a.acts.some((x) => x.action.kind === 'help'))
    a.acts = [...a.acts, { label: t('Anleitung lesen'), action: { kind: 'help', topic: entry.guide } }];
  return a;
}

export function fallback(q: string, guides: readonly Guide[]): LogEntry {
  const words = wordsOf(normalise(q)).filter((w) => w.length >= 4 && !STOP_WORDS.has(w));
  const found = guides
    .map((g, i) => {
      const text = ` ${normalise([g.title, g.intro, ...g.steps].join(' '))} `;
      return { g, i, n: words.filter((w) => text.includes(w)).length };
    })
    .filter((x) => x.n > 0)
    .sort((a, b) => b.n - a.n || a.i - b.i)
    .slice(0, 3);
  const lines = [
    t('Dazu habe ich keine feste Antwort.'),
    found.length > 0 ? t('Vielleicht hilft eine dieser Anleitungen:') : t('Versuch es mit anderen Worten – oder nimm eine dieser Fragen:'),
  ];
  const acts: Act[] = found.map(({ g }) => ({ label: g.title, action: { kind: 'help', topic: g.id } }));
  return { q, lines, acts, more: found.length > 0 ? [] : ['stack', 'fees', 'lost-device'], bare: true };
}

const AMOUNT_HINT = 'Den Betrag lese ich lieber nicht falsch. Schreib ihn eindeutig: 50000, 50k, 1,5 mio oder 0,01 btc.';

// The log entry for a question, or null when the question only performed an action.
export async function ask(
  text: string,
  forced: string | null,
  ctx: Context,
  guides: readonly Guide[],
): Promise<LogEntry | null> {
  const q = text.trim();
  const forcedEntry = forced ? entryById(forced) : undefined;
  if (forcedEntry) {
    const a = await answerEntry(forcedEntry, ctx);
    return a && reply(q, a);
  }
  const parsed = parseIntent(q);
  if (parsed.intent === 'send' && (parsed.to !== null || parsed.amount !== null || parsed.badAmount)) {
    if (parsed.badAmount) return reply(q, { lines: [t(AMOUNT_HINT)], acts: [], more: [] });
    ctx.act({ kind: 'send', to: parsed.to, amount: parsed.amount });
    return null;
  }
  const short = wordsOf(normalise(q)).length <= 2;
  if (short) {
    switch (parsed.intent) {
      case 'receive':
        ctx.act({ kind: 'receive' });
        return null;
      case 'accounts':
        ctx.act({ kind: 'open', sheet: 'accounts' });
        return null;
      case 'psbt':
        ctx.act({ kind: 'open', sheet: 'psbt' });
        return null;
      case 'guide':
        ctx.act({ kind: 'help', topic: null });
        return null;
      case 'settings':
        ctx.act({ kind: 'open', sheet: 'settings' });
        return null;
      case 'lock':
        ctx.act({ kind: 'lock' });
        return null;
      case 'unit':
        return reply(q, unitAnswer(ctx, parsed.unit ?? (ctx.unit === 'sats' ? 'btc' : 'sats')));
    }
  }
  const ranked = rank(ENTRIES, q);
  const best = ranked[0]?.score ?? 0;
  const intentEntry = parsed.intent ? INTENT_ENTRY[parsed.intent] : undefined;
  const chosen =
    short && intentEntry && best < 2 ? entryById(intentEntry) : ranked[0]?.entry;
  if (!chosen) return fallback(q, guides);
  const a = await answerEntry(chosen, ctx);
  if (!a) return null;
  const more: string[] = [];
  const limit = Math.max(1.5, 0.6 * best);
  for (const id of [...a.more, ...ranked.filter((r) => r.score >= limit).map((r) => r.entry.id)])
    if (id !== chosen.id && !more.includes(id) && more.length < 3) more.push(id);
  return reply(q, a, more);
}

// The input history: newest first, distinct, at most 20.
export const remember = (history: readonly string[], q: string): string[] =>
  [q, ...history.filter((h) => h !== q)].slice(0, 20);
