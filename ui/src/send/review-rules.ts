// What the review says about a prepared transaction before the user holds to send it.
import { language, t } from '../i18n/lang';
import { formatNumber, formatSats } from '../format/amount';
import type { TxPreview } from '../bridge/replies';

export const FEE_SHARE_WARNING = 0.1;
export const HIGH_RATE = 100;
export const HIGH_FEE = 100_000;
export const LARGE_FIRST_PAYMENT = 1_000_000;
export const PAYJOIN_VBYTES = 70;
export const MIN_PASSWORD = 8;

export type Note = { tone: 'warn' | 'danger'; text: string };

export type ReviewContext = { payjoin: boolean; balance: number | null };

// A second channel is asked for when an address looks like a former one, or when a first
// payment is large: from 1,000,000 sats or from a quarter of the balance.
export function needsSecondWay(p: TxPreview, balance: number | null): boolean {
  if (p.recipients.some((r) => r.similar)) return true;
  if (p.is_bump) return false;
  return p.recipients.some(
    (r) => r.first && (r.amount >= LARGE_FIRST_PAYMENT || (balance !== null && r.amount * 4 >= balance)),
  );
}

export function reviewNotes(p: TxPreview, ctx: ReviewContext): Note[] {
  const notes: Note[] = [];
  const share = p.amount > 0 ? p.fee / p.amount : 1;
  if (share > FEE_SHARE_WARNING && !p.is_bump && p.amount > 0)
    notes.push({
      tone: 'warn',
      text: t('Die Gebühr ist {p} % des Betrags. Prüf, ob das so gewollt ist.', { p: Math.round(share * 100) }),
    });
  if (p.fee_rate > HIGH_RATE)
    notes.push({
      tone: 'danger',
      text: t(
        'Ungewöhnlich hohe Gebührenrate ({r} sat/vB). Vergleiche sie mit einer zweiten Quelle, bevor du sendest – ein manipulierter Server könnte zu hohe Gebühren vorschlagen.',
        { r: formatNumber(p.fee_rate) },
      ),
    });
  if (p.fee >= HIGH_FEE && p.fee_rate <= HIGH_RATE)
    notes.push({
      tone: 'warn',
      text: t(
        'Die Gebühr beträgt {a}. Prüf, ob das so gewollt ist – bei vielen kleinen Coins wird eine Zahlung groß und damit teuer.',
        { a: formatSats(p.fee) },
      ),
    });
  if (ctx.payjoin)
    notes.push({
      tone: 'warn',
      text: t(
        'PayJoin: Steuert der Empfänger einen Coin bei, darf er für dessen Platz bis zu {a} zusätzliche Gebühr aus deinem Wechselgeld nehmen. Empfänger und Betrag bleiben unverändert.',
        { a: formatSats(Math.ceil(PAYJOIN_VBYTES * p.fee_rate)) },
      ),
    });
  if (p.reduced_by > 0)
    notes.push({
      tone: 'danger',
      text: t('Die höhere Gebühr geht vom Betrag ab: Der Empfänger bekommt {a} weniger als ursprünglich.', {
        a: formatSats(p.reduced_by),
      }),
    });
  if (needsSecondWay(p, ctx.balance) && !p.recipients.some((r) => r.similar))
    notes.push({
      tone: 'danger',
      text: t(
        'Erste Zahlung an diese Adresse, und es geht um viel Geld. Lass dir die ganze Adresse über einen zweiten Weg bestätigen, zum Beispiel am Telefon: Schadprogramme tauschen kopierte Adressen aus, und Betrüger erzeugen Adressen mit gleichem Anfang und Ende.',
      ),
    });
  return notes;
}

export function holdLabel(o: { busy: boolean; device: string | null; required: number; verb: string }): string {
  if (o.busy && o.device) return t('Warte auf {d} …', { d: o.device });
  if (o.busy) return o.required > 1 ? t('Wird signiert …') : t('Wird gesendet …');
  if (o.required > 1) return t('Halten zum Signieren');
  // German keeps the noun's capital ("Halten zum Senden"); English reads "Hold to send".
  const verb = language() === 'en' ? t(o.verb).toLowerCase() : t(o.verb);
  return t('Halten zum {verb}', { verb });
}

export function missingText(required: number, signatures: number): string {
  const missing = required - signatures;
  return missing === 1
    ? t(
        'Deine Signatur ist drin. Es fehlt noch eine: Gib die PSBT an deine Cosigner (Tarnovell, Sparrow, Hardware-Wallet) und füge die signierte Version hier wieder ein.',
      )
    : t(
        'Deine Signatur ist drin. Es fehlen noch {n}: Gib die PSBT an deine Cosigner (Tarnovell, Sparrow, Hardware-Wallet) und füge die signierte Version hier wieder ein.',
        { n: missing },
      );
}
