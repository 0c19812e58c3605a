// One method per core command; positional parameters go under the command's argument keys, and a
// value not given is sent as null ("not given" to the core). Each method answers the reply the
// core sends for its command (bridge/replies.ts).
import { invokeCommand } from './invoke';
import type {
  AccountsView,
  AppStatus,
  BlockSummary,
  DeviceInfo,
  FeeRates,
  FiatView,
  KeyCode,
  MacPreferences,
  ParsedRecipient,
  PasswordStrength,
  ProofVerdict,
  ReceiveInfo,
  SendOutcome,
  TorState,
  TxFlow,
  TxPreview,
  TxPrice,
  UpdateInfo,
  WalletView,
} from './replies';

// A value left out (or undefined) goes as null.
type Opt<T> = T | null | undefined;

function command<R, A extends unknown[] = []>(name: string, ...keys: string[]): (...values: A) => Promise<R> {
  return (...values) => {
    const args: Record<string, unknown> = {};
    keys.forEach((key, i) => {
      args[key] = values[i] === undefined ? null : values[i];
    });
    return invokeCommand<R>(name, args);
  };
}

export type LabelKind = 'addr' | 'output' | 'tx';
export type SendRecipient = { address: string; amount: number | null; payjoin?: string | null };
export type VaultPathIn = { threshold: number; keys: number[]; blocks: number };
// What confirm_send checks against the transaction the core holds.
export type Preview = Pick<TxPreview, 'amount' | 'fee' | 'txid'>;

const confirmSend = command<SendOutcome, [password: string, expectedAmount: number, expectedFee: number, expectedTxid: string]>(
  'confirm_send',
  'password',
  'expectedAmount',
  'expectedFee',
  'expectedTxid',
);
const setMacPreferences = command<null, [tray?: Opt<boolean>, notify?: Opt<boolean>, sound?: Opt<boolean>, widget?: Opt<boolean>, widgetAmounts?: Opt<boolean>]>(
  'set_mac_preferences',
  'tray',
  'notify',
  'sound',
  'widget',
  'widgetAmounts',
);

export const api = {
  // Status and session
  status: command<AppStatus>('status'),
  lock: command<null>('lock'),
  unlock: command<null, [password: string]>('unlock', 'password'),
  unlockTouchId: command<boolean>('unlock_touch_id'),
  enableTouchId: command<boolean, [password: string]>('enable_touch_id', 'password'),
  disableTouchId: command<null>('disable_touch_id'),
  screenCaptured: command<boolean>('screen_captured'),
  // Wallet creation
  wordlist: command<string[]>('wordlist'),
  generateMnemonic: command<string[], [words: number]>('generate_mnemonic', 'words'),
  createWallet: command<null, [password: string, network: string, passphrase: string]>('create_wallet', 'password', 'network', 'passphrase'),
  restoreWallet: command<null, [phrase: string, passphrase: string, password: string, network: string]>(
    'restore_wallet',
    'phrase',
    'passphrase',
    'password',
    'network',
  ),
  passwordStrength: command<PasswordStrength, [password: string]>('password_strength', 'password'),
  // Vault maintenance
  revealMnemonic: command<string[], [password: string]>('reveal_mnemonic', 'password'),
  seedQr: command<string, [password: string]>('seed_qr', 'password'),
  changePassword: command<null, [current: string, next: string]>('change_password', 'current', 'next'),
  wipe: command<null, [password: string]>('wipe', 'password'),
  // Wallet view and synchronisation
  view: command<WalletView>('wallet_view'),
  sync: command<WalletView, [background: boolean, account?: Opt<string>]>('sync', 'background', 'account'),
  syncJars: command<null>('sync_jars'),
  fees: command<FeeRates>('fees'),
  blocks: command<BlockSummary[]>('recent_blocks'),
  txFlow: command<TxFlow, [txid: string]>('tx_flow', 'txid'),
  verifyTx: command<ProofVerdict, [txid: string]>('verify_tx', 'txid'),
  // Accounts
  accounts: command<AccountsView>('list_accounts'),
  selectAccount: command<WalletView, [id: string]>('select_account', 'id'),
  renameAccount: command<AccountsView, [id: string, name: string]>('rename_account', 'id', 'name'),
  createStandard: command<AccountsView, [name: string, password: string]>('create_standard', 'name', 'password'),
  createJar: command<AccountsView, [name: string, goal: number, password: string]>('create_jar', 'name', 'goal', 'password'),
  setJarGoal: command<AccountsView, [id: string, goal: number]>('set_jar_goal', 'id', 'goal'),
  discoverJars: command<AccountsView, [password: string]>('discover_jars', 'password'),
  createMultisig: command<AccountsView, [name: string, threshold: number, keys: string[], password: string]>(
    'create_multisig',
    'name',
    'threshold',
    'keys',
    'password',
  ),
  createInheritance: command<AccountsView, [name: string, heirKey: string, blocks: number, password: string]>(
    'create_inheritance',
    'name',
    'heirKey',
    'blocks',
    'password',
  ),
  createVault: command<AccountsView, [name: string, keys: string[], paths: VaultPathIn[], password: string]>(
    'create_vault',
    'name',
    'keys',
    'paths',
    'password',
  ),
  importAccount: command<AccountsView, [name: string, descriptor: string, password: string]>('import_account', 'name', 'descriptor', 'password'),
  removeAccount: command<AccountsView, [id: string, password: string]>('remove_account', 'id', 'password'),
  trustAccountList: command<AccountsView, [password: string]>('trust_account_list', 'password'),
  keyCodes: command<KeyCode[], [input: string]>('key_codes', 'input'),
  inheritanceKit: command<string, [english: boolean]>('inheritance_kit', 'english'),
  // Hardware signers
  hwDevices: command<DeviceInfo[]>('hw_devices'),
  createHardwareAccount: command<AccountsView, [name: string, deviceId: string, password: string]>(
    'create_hardware_account',
    'name',
    'deviceId',
    'password',
  ),
  hwCosignerKey: command<string, [deviceId: string]>('hw_cosigner_key', 'deviceId'),
  hwShowAddress: command<null, [address: string]>('hw_show_address', 'address'),
  // Receive and send
  receive: command<ReceiveInfo, [fresh: boolean, amount?: Opt<number>, label?: Opt<string>]>('receive', 'fresh', 'amount', 'label'),
  parseRecipient: command<ParsedRecipient, [input: string]>('parse_recipient', 'input'),
  prepareSend: command<TxPreview, [recipients: SendRecipient[], feeRate: number, coins?: Opt<string[]>, path?: Opt<number>]>(
    'prepare_send',
    'recipients',
    'feeRate',
    'coins',
    'path',
  ),
  prepareBump: command<TxPreview, [txid: string, feeRate: number]>('prepare_bump', 'txid', 'feeRate'),
  cancelSend: command<null>('cancel_send'),
  confirmSend: (password: string, preview: Preview) => confirmSend(password, preview.amount, preview.fee, preview.txid),
  importPsbt: command<SendOutcome, [text: string, expectedTxid?: Opt<string>]>('import_psbt', 'text', 'expectedTxid'),
  broadcastReady: command<string>('broadcast_ready'),
  pendingPsbt: command<string>('pending_psbt'),
  // Labels and coins
  setLabel: command<WalletView, [kind: LabelKind, reference: string, label: string]>('set_label', 'kind', 'reference', 'label'),
  exportLabels: command<string>('export_labels'),
  importLabels: command<number, [text: string]>('import_labels', 'text'),
  setFrozen: command<WalletView, [outpoint: string, frozen: boolean]>('set_frozen', 'outpoint', 'frozen'),
  // Messages
  signMessage: command<string, [password: string, address: string, message: string]>('sign_message', 'password', 'address', 'message'),
  verifyMessage: command<boolean, [address: string, message: string, signature: string]>('verify_message', 'address', 'message', 'signature'),
  // Prices and buying
  fiat: command<FiatView | null, [withDca: boolean]>('fiat', 'withDca'),
  txPrice: command<TxPrice | null, [txid: string]>('tx_price', 'txid'),
  setFiat: command<null, [currency: string]>('set_fiat', 'currency'),
  rampLink: command<string, [sell: boolean]>('ramp_link', 'sell'),
  // Settings and network
  setPreferences: command<null, [language?: Opt<string>, showBlocks?: Opt<boolean>, unit?: Opt<string>, autoUpdate?: Opt<boolean>]>(
    'set_preferences',
    'language',
    'showBlocks',
    'unit',
    'autoUpdate',
  ),
  setServer: command<string, [url: Opt<string>, password: string]>('set_server', 'url', 'password'),
  setTor: command<TorState, [enabled: boolean, password?: Opt<string>]>('set_tor', 'enabled', 'password'),
  torStatus: command<TorState>('tor_status'),
  setMacPreferences: (p: Partial<MacPreferences>) => setMacPreferences(p.tray, p.notify, p.sound, p.widget, p.widget_amounts),
  checkUpdate: command<UpdateInfo | null>('check_update'),
  installUpdate: command<null>('install_update'),
};
