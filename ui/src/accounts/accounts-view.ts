// The accounts sheet's steps, their titles and the names a new account's form starts with.
import type { AccountsView } from '../bridge/replies';

export type AccountsStep = 'list' | 'add' | 'standard' | 'multisig' | 'inheritance' | 'vault' | 'hardware' | 'import' | 'key' | 'trust';

export const STEP_TITLES: Record<AccountsStep, string> = {
  list: 'Konten',
  add: 'Konto hinzufügen',
  standard: 'Weiteres Konto',
  multisig: 'Multisig-Tresor',
  inheritance: 'Erbschaft einrichten',
  import: 'Konto importieren',
  key: 'Dein Tarnovell-Schlüssel',
  hardware: 'Hardware-Wallet',
  vault: 'Flexibler Tresor',
  trust: 'Ältere Kontenliste',
};

// The add menu: each entry's title is the step's title.
export const ADD_ENTRIES: Array<{ step: AccountsStep; detail: string; translate: boolean }> = [
  { step: 'standard', detail: 'aus deinen Wörtern', translate: true },
  { step: 'multisig', detail: 'mehrere Schlüssel nötig', translate: true },
  { step: 'inheritance', detail: 'mit Zeitschloss', translate: true },
  { step: 'vault', detail: 'Wege, die sich mit der Zeit öffnen', translate: true },
  { step: 'hardware', detail: 'Ledger', translate: false },
  { step: 'import', detail: 'Descriptor', translate: false },
  { step: 'key', detail: 'für Cosigner und Erbschaften', translate: true },
];

// Where the back button leads.
export function backOf(step: AccountsStep): AccountsStep | null {
  if (step === 'list') return null;
  return step === 'add' || step === 'trust' ? 'list' : 'add';
}

// The name a form starts with; "Konto {n}" counts the main and standard accounts (n = 2 before
// the list is known). Untranslated here: the caller passes it through t().
export function defaultName(step: AccountsStep, view: AccountsView | null): { text: string; n?: number } {
  if (step === 'standard') {
    const singles = view ? view.accounts.filter((a) => a.kind.type === 'main' || a.kind.type === 'standard').length : 1;
    return { text: 'Konto {n}', n: singles + 1 };
  }
  if (step === 'multisig' || step === 'vault') return { text: 'Tresor' };
  if (step === 'inheritance') return { text: 'Erbschaft' };
  return { text: '' };
}

export const NAME_MAX = 40;
export const MIN_PASSWORD = 8;
