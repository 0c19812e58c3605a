// Mempool acceptance like a node's sendrawtransaction: bcoin's consensus and script checks, the
// node's standardness and fee policy, BIP-68 locks against the chain, BIP-125 replacement.
// Refusals carry the node's reject reasons and RPC error codes.
import * as bc from './bcoin.mjs';
import { witnessProgram } from './address.mjs';
import { revHex } from './hashes.mjs';
import { checkChainLimits, checkTruc, isTruc } from './limits.mjs';
import { RejectError } from './reject.mjs';

export { RejectError };

const RPC_VERIFY_ERROR = -25;
const RPC_VERIFY_REJECTED = -26;
const RPC_VERIFY_ALREADY_IN_CHAIN = -27;
const MAX_STANDARD_VERSION = 3;
const MIN_STANDARD_NONWITNESS_SIZE = 65;
const MAX_REPLACEMENT_EVICTIONS = 100;
const MAX_FEE_RATE = 10_000; // sat/vB, the node's default maxfeerate of 0.1 BTC/kvB
// The consensus rules in force on the chain; bcoin's own mandatory set lacks segwit and CSV.
const F = bc.Script.flags;
const MANDATORY_FLAGS =
  F.VERIFY_P2SH | F.VERIFY_DERSIG | F.VERIFY_NULLDUMMY | F.VERIFY_CHECKLOCKTIMEVERIFY | F.VERIFY_CHECKSEQUENCEVERIFY | F.VERIFY_WITNESS;

// bcoin names script failures by code; nodes report these texts.
const SCRIPT_ERROR_TEXT = {
  EVAL_FALSE: 'Script evaluated without error but finished with a false/empty top stack element',
  NULLFAIL: 'Signature must be zero for failed CHECK(MULTI)SIG operation',
  UNSATISFIED_LOCKTIME: 'Locktime requirement not satisfied',
  NEGATIVE_LOCKTIME: 'Negative locktime',
  WITNESS_PROGRAM_MISMATCH: 'Witness program hash mismatch',
  WITNESS_PROGRAM_WITNESS_EMPTY: 'Witness program was passed an empty witness',
  WITNESS_PROGRAM_WRONG_LENGTH: 'Witness program has incorrect length',
  WITNESS_MALLEATED: 'Witness requires empty scriptSig',
  WITNESS_MALLEATED_P2SH: 'Witness requires only-redeemscript scriptSig',
  WITNESS_UNEXPECTED: 'Witness provided for non-witness script',
  WITNESS_PUBKEYTYPE: 'Using non-compressed keys in segwit',
  SIG_DER: 'Non-canonical DER signature',
  SIG_HIGH_S: 'Non-canonical signature: S value is unnecessarily high',
  SIG_HASHTYPE: 'Signature hash type missing or not understood',
  SIG_NULLDUMMY: 'Dummy CHECKMULTISIG argument must be zero',
  PUBKEYTYPE: 'Public key is neither compressed or uncompressed',
  CLEANSTACK: 'Stack size must be exactly one after execution',
  EQUALVERIFY: 'Script failed an OP_EQUALVERIFY operation',
  CHECKSIGVERIFY: 'Script failed an OP_CHECKSIGVERIFY operation',
  CHECKMULTISIGVERIFY: 'Script failed an OP_CHECKMULTISIGVERIFY operation',
  NUMEQUALVERIFY: 'Script failed an OP_NUMEQUALVERIFY operation',
  VERIFY: 'Script failed an OP_VERIFY operation',
  MINIMALIF: 'OP_IF/NOTIF argument must be minimal',
  MINIMALDATA: 'Data push larger than necessary',
  INVALID_STACK_OPERATION: 'Operation not valid with the current stack size',
  INVALID_ALTSTACK_OPERATION: 'Operation not valid with the current altstack size',
  UNBALANCED_CONDITIONAL: 'Invalid OP_IF construction',
  DISCOURAGE_UPGRADABLE_WITNESS_PROGRAM: 'Witness version reserved for soft-fork upgrades',
  DISCOURAGE_UPGRADABLE_NOPS: 'NOPx reserved for soft-fork upgrades',
  OP_RETURN: 'OP_RETURN was encountered',
  PUSH_SIZE: 'Push value size limit exceeded',
  SCRIPT_SIZE: 'Script is too big',
  OP_COUNT: 'Operation limit exceeded',
  STACK_SIZE: 'Stack size limit exceeded',
  SIG_COUNT: 'Signature count negative or greater than pubkey count',
  PUBKEY_COUNT: 'Pubkey count negative or limit exceeded',
  BAD_OPCODE: 'Opcode missing or not understood',
  DISABLED_OPCODE: 'Attempted to use a disabled opcode',
  SIG_PUSHONLY: 'Only push operators allowed in signatures',
};

function reject(message, code = RPC_VERIFY_REJECTED) {
  throw new RejectError(code, message);
}

// Answers { fee, prevouts, evict } for a transaction the mempool may take, or throws RejectError.
// With bypassLimits (transactions of disconnected blocks) the chain limits and TRUC topology
// do not apply, as on the node.
export async function acceptTransaction(chain, tx, { bypassLimits = false } = {}) {
  const txid = tx.txid();
  const tipHeight = chain.height;
  const nextHeight = tipHeight + 1;

  const [sane, sanity] = tx.checkSanity();
  if (!sane) reject(sanity);
  if (tx.isCoinbase()) reject('coinbase');
  const nonstandard = standardnessProblem(tx);
  if (nonstandard) reject(nonstandard);
  if (tx.getBaseSize() < MIN_STANDARD_NONWITNESS_SIZE) reject('tx-size-small');
  if (!tx.isFinal(nextHeight, chain.medianTimePast(tipHeight))) reject('non-final');

  // Conflicts with the mempool: allowed only when every conflicting transaction opts in.
  const direct = new Set();
  for (const input of tx.inputs) {
    const other = chain.mempoolSpends.get(inputKey(input));
    if (other) direct.add(other);
  }
  for (const other of direct) {
    if (!signalsReplacement(chain, other)) reject('txn-mempool-conflict');
  }
  const evict = new Set(direct);
  for (const other of direct) chain.mempoolDescendants(other, evict);

  const view = new bc.CoinView();
  const prevouts = [];
  const mempoolParents = new Set();
  let missing = false;
  let spendsEvicted = false;
  for (const input of tx.inputs) {
    const key = inputKey(input);
    const parentTxid = revHex(input.prevout.hash);
    let coin = chain.utxos.get(key);
    if (!coin) {
      const parent = chain.mempool.get(parentTxid);
      const output = parent?.tx.outputs[input.prevout.index];
      if (output && evict.has(parentTxid)) spendsEvicted = true;
      if (output && !evict.has(parentTxid)) {
        coin = { txid: parentTxid, vout: input.prevout.index, value: output.value, script: output.script.toRaw(), height: -1, coinbase: false };
        mempoolParents.add(parentTxid);
      }
    }
    if (!coin) {
      missing = true;
      continue;
    }
    prevouts.push(coin);
    view.addCoin(toCoin(coin));
  }
  if (missing) {
    const inChain = tx.outputs.some((_, vout) => chain.utxos.has(`${txid}:${vout}`));
    if (inChain) reject('Transaction outputs already in utxo set', RPC_VERIFY_ALREADY_IN_CHAIN);
    if (spendsEvicted) reject('bad-txns-spends-conflicting-tx');
    reject('bad-txns-inputs-missingorspent', RPC_VERIFY_ERROR);
  }

  const lockContext = {
    height: tipHeight,
    getLocks: bc.Chain.prototype.getLocks,
    getAncestor: async (_prev, height) => ({ height }),
    getMedianTime: async (entry) => chain.medianTimePast(entry.height),
  };
  const locksOk = await bc.Chain.prototype.verifyLocks.call(
    lockContext,
    { height: tipHeight },
    tx,
    view,
    bc.common.lockFlags.STANDARD_LOCKTIME_FLAGS,
  );
  if (!locksOk) reject('non-BIP68-final');

  const [fee, inputsReason] = tx.checkInputs(view, nextHeight);
  if (fee === -1) reject(inputsReason);
  if (!tx.hasStandardInputs(view)) reject('bad-txns-nonstandard-inputs');
  if (!tx.hasStandardWitness(view)) reject('bad-witness-nonstandard');
  if (tx.getSigopsCost(view, bc.Script.flags.STANDARD_VERIFY_FLAGS) > bc.policy.MAX_TX_SIGOPS_COST) {
    reject('bad-txns-too-many-sigops');
  }

  const vsize = tx.getVirtualSize();
  const minFee = relayFee(chain, vsize);
  if (fee < minFee) reject(`min relay fee not met, ${fee} < ${minFee}`);

  let siblingEviction = false;
  if (!bypassLimits) {
    const ancestors = checkChainLimits(chain, tx, vsize, direct);
    const sibling = checkTruc(chain, tx, vsize, ancestors, direct);
    if (sibling) {
      siblingEviction = true;
      direct.add(sibling);
      evict.add(sibling);
      chain.mempoolDescendants(sibling, evict);
    }
  }

  if (direct.size > 0) checkReplacement(chain, txid, tx, fee, vsize, direct, evict, mempoolParents, siblingEviction);

  verifyScripts(tx, view);

  if (fee > vsize * MAX_FEE_RATE) reject('Fee exceeds maximum configured by user (e.g. -maxtxfee, maxfeerate)', RPC_VERIFY_ERROR);

  return { fee, prevouts, evict };
}

// A transaction whose txid the mempool holds with another witness: its size, witness and
// scripts against the same prevouts, or RejectError.
export function checkOtherWitness(tx, prevouts) {
  const view = new bc.CoinView();
  for (const coin of prevouts) view.addCoin(toCoin(coin));
  const nonstandard = standardnessProblem(tx);
  if (nonstandard) reject(nonstandard);
  if (!tx.hasStandardWitness(view)) reject('bad-witness-nonstandard');
  verifyScripts(tx, view);
}

function relayFee(chain, vsize) {
  return Math.ceil((vsize * chain.minRelayFee) / 1000);
}

// The node's IsStandardTx, with the output types it relays today (any witness version).
function standardnessProblem(tx) {
  if (tx.version < 1 || tx.version > MAX_STANDARD_VERSION) return 'version';
  if (tx.getWeight() > bc.policy.MAX_TX_WEIGHT) return 'tx-size';
  for (const input of tx.inputs) {
    if (input.script.getSize() > 1650) return 'scriptsig-size';
    if (!input.script.isPushOnly()) return 'scriptsig-not-pushonly';
  }
  let nulldata = 0;
  for (const output of tx.outputs) {
    const program = witnessProgram(output.script.toRaw());
    if (!output.script.isStandard() && !(program && program.version >= 1)) return 'scriptpubkey';
    if (output.script.isNulldata()) {
      nulldata++;
      continue;
    }
    if (output.isDust(bc.policy.MIN_RELAY)) return 'dust';
  }
  if (nulldata > 1) return 'multi-op-return';
  return null;
}

// BIP-125: a transaction is replaceable when it or an unconfirmed ancestor signals.
function signalsReplacement(chain, txid) {
  if (isTruc(chain.mempool.get(txid).tx)) return true; // version 3 is always replaceable
  const ids = chain.mempoolAncestors(txid, new Set([txid]));
  for (const id of ids) {
    if (chain.mempool.get(id).tx.inputs.some((input) => input.sequence < 0xfffffffe)) return true;
  }
  return false;
}

function checkReplacement(chain, txid, tx, fee, vsize, direct, evict, mempoolParents, siblingEviction) {
  const insufficient = siblingEviction ? 'insufficient fee (including sibling eviction)' : 'insufficient fee';
  if (evict.size > MAX_REPLACEMENT_EVICTIONS) {
    reject(`too many potential replacements, rejecting replacement ${txid}; too many potential replacements (${evict.size} > ${MAX_REPLACEMENT_EVICTIONS})`);
  }
  const conflictParents = new Set();
  for (const id of direct) {
    for (const input of chain.mempool.get(id).tx.inputs) conflictParents.add(revHex(input.prevout.hash));
  }
  for (const parent of mempoolParents) {
    if (!conflictParents.has(parent)) reject(`replacement-adds-unconfirmed, replacement ${txid} adds unconfirmed input, idx 0`);
  }
  const rate = fee / vsize;
  for (const id of direct) {
    const old = chain.mempool.get(id);
    const oldRate = old.fee / old.vsize;
    if (rate <= oldRate) {
      reject(`${insufficient}, rejecting replacement ${txid}; new feerate ${btcPerKvb(rate)} <= old feerate ${btcPerKvb(oldRate)}`);
    }
  }
  let evictedFees = 0;
  for (const id of evict) evictedFees += chain.mempool.get(id).fee;
  if (fee < evictedFees) {
    reject(`${insufficient}, rejecting replacement ${txid}, less fees than conflicting txs; ${btc(fee)} < ${btc(evictedFees)}`);
  }
  const relay = relayFee(chain, vsize);
  if (fee - evictedFees < relay) {
    reject(`${insufficient}, rejecting replacement ${txid}, not enough additional fees to relay; ${btc(fee - evictedFees)} < ${btc(relay)}`);
  }
}

function verifyScripts(tx, view) {
  tx.inputs.forEach((input, index) => {
    const coin = view.getOutputFor(input);
    const failure = scriptFailure(tx, index, coin, bc.Script.flags.STANDARD_VERIFY_FLAGS);
    if (!failure) return;
    if (!scriptFailure(tx, index, coin, MANDATORY_FLAGS)) {
      reject(`non-mandatory-script-verify-flag (${failure})`);
    }
    reject(`mandatory-script-verify-flag-failed (${failure})`);
  });
}

function scriptFailure(tx, index, coin, flags) {
  try {
    tx.checkInput(index, coin, flags);
    return null;
  } catch (err) {
    if (err.type !== 'ScriptError') throw err;
    return SCRIPT_ERROR_TEXT[err.code] ?? err.code;
  }
}

const btc = (sats) => (sats / 1e8).toFixed(8);
const btcPerKvb = (satPerVb) => `${((satPerVb * 1000) / 1e8).toFixed(8)} BTC/kvB`;

function inputKey(input) {
  return `${revHex(input.prevout.hash)}:${input.prevout.index}`;
}

export function toCoin(coin) {
  return bc.Coin.fromOptions({
    version: 1,
    height: coin.height,
    value: coin.value,
    script: bc.Script.fromRaw(coin.script),
    coinbase: coin.coinbase,
    hash: revHex(coin.txid),
    index: coin.vout,
  });
}
