// Plays the shell and a few core commands so the screens can be looked at in a browser.
// Query: ?screen=welcome|unlock|home|down  &lang=de|en  &theme=dark|light  &touch=1
import wordlistText from '../../src/btc/data/bip39_english.txt?raw';
import { homeCommands } from './home-data';

const query = new URLSearchParams(location.search);
const screen = query.get('screen') ?? 'welcome';
const words = wordlistText.trim().split('\n');
try {
  localStorage.setItem('tarnovell.theme', query.get('theme') ?? 'dark');
} catch {
  // No storage: dark.
}

const status = () => ({
  has_wallet: screen !== 'welcome',
  unlocked: screen === 'home',
  network: screen === 'welcome' ? null : 'signet',
  server: screen === 'welcome' ? null : 'https://mempool.space/signet/api',
  explorer: null,
  tor: { state: 'off' },
  fiat: 'EUR',
  language: query.get('lang'),
  show_blocks: true,
  unit: 'sats',
  auto_update: false,
  ramp: false,
  touch_id: query.get('touch') === '1' ? true : null,
  mac: { tray: false, notify: false, sound: false, widget: false, widget_amounts: false },
});

const unavailable = (cmd: string) => `Befehl „${cmd}“ ist in dieser Version noch nicht verfügbar`;

const commands: Record<string, (args: any) => unknown> = {
  ...homeCommands,
  status: () => {
    if (screen === 'down') throw unavailable('status');
    return status();
  },
  wordlist: () => words,
  generate_mnemonic: ({ words: n }) => Array.from({ length: n }, () => words[Math.floor(Math.random() * 2048)]),
  password_strength: ({ password }) => {
    const tooShort = [...password].length < 12;
    const level = Math.min(1, password.length / 24);
    return { ok: !tooShort && new Set(password).size > 8, level, too_short: tooShort };
  },
  unlock: ({ password }) => {
    if (password !== 'correct horse battery') throw 'Falsches Passwort';
    return null;
  },
  'shell:app.version': () => '0.10.8',
  'shell:event.listen': () => 1,
};

window.__TARNOVELL__ = {
  async invoke(cmd, args = {}) {
    await new Promise((r) => setTimeout(r, 60));
    const run = commands[cmd];
    if (run) return run(args);
    if (cmd.startsWith('shell:') || cmd === 'mac_ui') return null;
    throw unavailable(cmd);
  },
  async listen() {
    return () => {};
  },
};
