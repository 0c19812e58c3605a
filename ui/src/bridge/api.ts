// One method per core command; positional parameters go under the command's argument keys, and a
// value not given is sent as null ("not given" to the core).
import { invokeCommand } from './invoke';

type Method = (...values: unknown[]) => Promise<any>;

function command(name: string, ...keys: string[]): Method {
  return (...values) => {
    const args: Record<string, unknown> = {};
    keys.forEach((key, i) => {
      args[key] = values[i] === undefined ? null : values[i];
    });
    return invokeCommand(name, args);
  };
}

export type Preview = { amount: number; fee: number; txid: string; [key: string]: unknown };
export type MacPreferences = {
  tray?: boolean;
  notify?: boolean;
  sound?: boolean;
  widget?: boolean;
  widget_amounts?: boolean;
};

const confirmSend = command('confirm_send', 'password', 'expectedAmount', 'expectedFee', 'expectedTxid');
const setMacPreferences = command('set_mac_preferences', 'tray', 'notify', 'sound', 'widget', 'widgetAmounts');

export const api = {
  // Status and session
  status: command('status'),
  lock: command('lock'),
  unlock: command('unlock', 'password'),
  unlockTouchId: command('unlock_touch_id'),
  enableTouchId: command('enable_touch_id', 'password'),
  disableTouchId: command('disable_touch_id'),
  screenCaptured: command('screen_captured'),
  // Wallet creation
  wordlist: command('wordlist'),
  generateMnemonic: command('generate_mnemonic', 'words'),
  createWallet: command('create_wallet', 'password', 'network', 'passphrase'),
  restoreWallet: command('restore_wallet', 'phrase', 'passphrase', 'password', 'network'),
  passwordStrength: command('password_strength', 'password'),
  // Vault maintenance
  revealMnemonic: command('reveal_mnemonic', 'password'),
  seedQr: command('seed_qr', 'password'),
  changePassword: command('change_password', 'current', 'next'),
  wipe: command('wipe', 'password'),
  // Wallet view and synchronisation
  view: command('wallet_view'),
  sync: command('sync', 'background', 'account'),
  syncJars: command('sync_jars'),
  fees: command('fees'),
  blocks: command('recent_blocks'),
  txFlow: command('tx_flow', 'txid'),
  verifyTx: command('verify_tx', 'txid'),
  // Accounts
  accounts: command('list_accounts'),
  selectAccount: command('select_account', 'id'),
  renameAccount: command('rename_account', 'id', 'name'),
  createStandard: command('create_standard', 'name', 'password'),
  createJar: command('create_jar', 'name', 'goal', 'password'),
  setJarGoal: command('set_jar_goal', 'id', 'goal'),
  discoverJars: command('discover_jars', 'password'),
  createMultisig: command('create_multisig', 'name', 'threshold', 'keys', 'password'),
  createInheritance: command('create_inheritance', 'name', 'heirKey', 'blocks', 'password'),
  createVault: command('create_vault', 'name', 'keys', 'paths', 'password'),
  importAccount: command('import_account', 'name', 'descriptor', 'password'),
  removeAccount: command('remove_account', 'id', 'password'),
  trustAccountList: command('trust_account_list', 'password'),
  keyCodes: command('key_codes', 'input'),
  inheritanceKit: command('inheritance_kit', 'english'),
  // Hardware signers
  hwDevices: command('hw_devices'),
  createHardwareAccount: command('create_hardware_account', 'name', 'deviceId', 'password'),
  hwCosignerKey: command('hw_cosigner_key', 'deviceId'),
  hwShowAddress: command('hw_show_address', 'address'),
  // Receive and send
  receive: command('receive', 'fresh', 'amount', 'label'),
  parseRecipient: command('parse_recipient', 'input'),
  prepareSend: command('prepare_send', 'recipients', 'feeRate', 'coins', 'path'),
  prepareBump: command('prepare_bump', 'txid', 'feeRate'),
  cancelSend: command('cancel_send'),
  confirmSend: (password: string, preview: Preview) =>
    confirmSend(password, preview.amount, preview.fee, preview.txid),
  importPsbt: command('import_psbt', 'text', 'expectedTxid'),
  broadcastReady: command('broadcast_ready'),
  pendingPsbt: command('pending_psbt'),
  // Labels and coins
  setLabel: command('set_label', 'kind', 'reference', 'label'),
  exportLabels: command('export_labels'),
  importLabels: command('import_labels', 'text'),
  setFrozen: command('set_frozen', 'outpoint', 'frozen'),
  // Messages
  signMessage: command('sign_message', 'password', 'address', 'message'),
  verifyMessage: command('verify_message', 'address', 'message', 'signature'),
  // Prices and buying
  fiat: command('fiat', 'withDca'),
  txPrice: command('tx_price', 'txid'),
  setFiat: command('set_fiat', 'currency'),
  rampLink: command('ramp_link', 'sell'),
  // Settings and network
  setPreferences: command('set_preferences', 'language', 'showBlocks', 'unit', 'autoUpdate'),
  setServer: command('set_server', 'url', 'password'),
  setTor: command('set_tor', 'enabled', 'password'),
  torStatus: command('tor_status'),
  setMacPreferences: (p: MacPreferences) =>
    setMacPreferences(p.tray, p.notify, p.sound, p.widget, p.widget_amounts),
  checkUpdate: command('check_update'),
  installUpdate: command('install_update'),
};
