// What the stand-in answers on the home screen: a view with a few payments and coins, recent
// blocks, a receive address and a flow. Query: &account=main|jar|owner|heir|vault
const query = new URLSearchParams(location.search);
const kind = query.get('account') ?? 'main';
const now = Math.floor(Date.now() / 1000);
const txid = (c: string) => c.repeat(64);
const address = 'tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx';

const accounts: Record<string, { id: string; name: string; kind: Record<string, unknown> }> = {
  main: { id: 'main', name: 'Hauptkonto', kind: { type: 'main' } },
  jar: { id: '1', name: 'Urlaub', kind: { type: 'jar', index: 1, goal: 2_000_000 } },
  owner: { id: '2', name: 'Für Lena', kind: { type: 'inheritance', blocks: 52_560, role: 'owner' } },
  heir: { id: '3', name: 'Von Oma', kind: { type: 'inheritance', blocks: 52_560, role: 'heir' } },
  vault: { id: '4', name: 'Tresor', kind: { type: 'vault', keys: 3, paths: [], me: 0 } },
};

function view() {
  return {
    network: 'signet',
    fingerprint: '1a2b3c4d',
    tip_height: 231_040,
    account: { ...accounts[kind] ?? accounts.main, descriptor: '' },
    balance: { spendable: 1_180_000, confirmed: 1_180_000, incoming: 64_000, frozen: 25_000, total: 1_269_000 },
    txs: [
      { txid: txid('a'), delta: 64_000, fee: null, fee_rate: null, height: null, time: now - 40, confirmations: 0, can_bump: false, label: null },
      { txid: txid('b'), delta: -120_500, fee: 1_410, fee_rate: 10.1, height: 231_038, time: now - 1_500, confirmations: 3, can_bump: false, label: 'Miete' },
      { txid: txid('c'), delta: 1_325_500, fee: null, fee_rate: null, height: 230_100, time: now - 86_400 * 9, confirmations: 941, can_bump: false, label: null },
    ],
    utxos: [
      { outpoint: `${txid('c')}:0`, value: 1_180_000, address, confirmations: 941, change: false, frozen: false, label: 'Gehalt', heir_from: null },
      { outpoint: `${txid('a')}:1`, value: 64_000, address, confirmations: 0, change: false, frozen: false, label: null, heir_from: null },
      { outpoint: `${txid('b')}:1`, value: 25_000, address, confirmations: 3, change: true, frozen: true, label: null, heir_from: null },
    ],
    timelock:
      kind === 'owner'
        ? { blocks: 52_560, role: 'owner', opens_at: 235_000, blocks_left: 3_960, heir_spendable: 0 }
        : kind === 'heir'
          ? { blocks: 52_560, role: 'heir', opens_at: 235_000, blocks_left: 3_960, heir_spendable: 0 }
          : null,
    vault:
      kind === 'vault'
        ? {
            keys: 3,
            paths: [
              { threshold: 2, keys: 3, blocks: 0, mine: true, opens_at: null, blocks_left: null, spendable: 0 },
              { threshold: 1, keys: 2, blocks: 26_280, mine: true, opens_at: 240_000, blocks_left: 8_960, spendable: 0 },
            ],
          }
        : null,
  };
}

const blocks = () =>
  Array.from({ length: 8 }, (_, i) => ({ height: 231_040 - i, time: now - 600 * i - 90, tx_count: 3_000, fullness: [0.97, 0.4, 1, 0.75, 0.12, 0.9, 0.6, 0.3][i] }));

export const homeCommands: Record<string, (args: any) => unknown> = {
  wallet_view: view,
  sync: view,
  set_label: view,
  set_frozen: view,
  select_account: view,
  recent_blocks: blocks,
  verify_tx: () => 'weak',
  receive: ({ amount }) => ({
    address,
    index: 0,
    uri: amount ? `bitcoin:${address}?amount=${amount / 1e8}` : address,
    qr: 'data:image/svg+xml;base64,PHN2ZyB4bWxucz0iaHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmciIHZpZXdCb3g9IjAgMCAxIDEiLz4=',
    label: null,
  }),
  tx_flow: () => ({
    inputs: [{ address, value: 1_325_500, mine: true }],
    outputs: [
      { address: 'tb1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3q0sl5k7', value: 120_500, mine: false, change: false },
      { address, value: 1_203_590, mine: true, change: true },
    ],
    fee: 1_410,
  }),
  list_accounts: () => ({
    active: 'main',
    accounts: Object.values(accounts).map((a, i) => ({ ...a, balance: [1_269_000, 640_000, 0, 0, 0][i] })),
  }),
};
