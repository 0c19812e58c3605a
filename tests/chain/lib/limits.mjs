// The node's limits on chains of unconfirmed transactions: ancestor and descendant counts and
// sizes with the CPFP carve-out, and the topology of version-3 (TRUC, BIP-431) transactions.
// Refusals carry the node's reject texts.
import { RejectError } from './reject.mjs';
import { revHex } from './hashes.mjs';

const LIMITS = { ancestorCount: 25, ancestorSize: 101_000, descendantCount: 25, descendantSize: 101_000 }; // vbytes
const CARVE_OUT_MAX_VSIZE = 10_000;
const TRUC_VERSION = 3;
const TRUC_MAX_VSIZE = 10_000;
const TRUC_CHILD_MAX_VSIZE = 1_000;

const reject = (message) => {
  throw new RejectError(-26, message);
};

function mempoolParents(chain, tx) {
  const parents = [];
  for (const input of tx.inputs) {
    const id = revHex(input.prevout.hash);
    if (chain.mempool.has(id) && !parents.includes(id)) parents.push(id);
  }
  return parents;
}

function sizeWithDescendants(chain, txid) {
  let size = chain.mempool.get(txid).vsize;
  for (const id of chain.mempoolDescendants(txid)) size += chain.mempool.get(id).vsize;
  return size;
}

// Walks the ancestors from the direct parents up as the node does, checking each one's
// descendants and the running totals; answers { ancestors } or { error }.
function walkAncestors(chain, vsize, parents, limits) {
  if (parents.length + 1 > limits.ancestorCount) return { error: `too many unconfirmed parents [limit: ${limits.ancestorCount}]` };
  const ancestors = new Set();
  const staged = [...parents];
  let total = vsize;
  while (staged.length > 0) {
    const id = staged.shift();
    ancestors.add(id);
    const entry = chain.mempool.get(id);
    total += entry.vsize;
    const descendants = chain.mempoolDescendants(id);
    if (sizeWithDescendants(chain, id) + vsize > limits.descendantSize) {
      return { error: `exceeds descendant size limit for tx ${id} [limit: ${limits.descendantSize}]` };
    }
    if (descendants.size + 1 + 1 > limits.descendantCount) {
      return { error: `too many descendants for tx ${id} [limit: ${limits.descendantCount}]` };
    }
    if (total > limits.ancestorSize) return { error: `exceeds ancestor size limit [limit: ${limits.ancestorSize}]` };
    for (const parent of mempoolParents(chain, entry.tx)) {
      if (!ancestors.has(parent) && !staged.includes(parent)) staged.push(parent);
      if (staged.length + ancestors.size + 1 > limits.ancestorCount) {
        return { error: `too many unconfirmed ancestors [limit: ${limits.ancestorCount}]` };
      }
    }
  }
  return { ancestors };
}

// Answers the transaction's mempool ancestors, or refuses it for "too-long-mempool-chain".
// A replacement of exactly one transaction may have that one's place in the descendant limits;
// a small transaction with a single unconfirmed ancestor may exceed them by one (carve-out).
export function checkChainLimits(chain, tx, vsize, directConflicts) {
  const limits = { ...LIMITS };
  if (directConflicts.size === 1) {
    const [conflict] = directConflicts;
    limits.descendantCount += 1;
    limits.descendantSize += sizeWithDescendants(chain, conflict);
  }
  const parents = mempoolParents(chain, tx);
  const walked = walkAncestors(chain, vsize, parents, limits);
  if (!walked.error) return walked.ancestors;
  if (vsize <= CARVE_OUT_MAX_VSIZE && tx.version !== TRUC_VERSION) {
    const carveOut = {
      ancestorCount: 2,
      ancestorSize: limits.ancestorSize,
      descendantCount: limits.descendantCount + 1,
      descendantSize: limits.descendantSize + CARVE_OUT_MAX_VSIZE,
    };
    const retried = walkAncestors(chain, vsize, parents, carveOut);
    if (!retried.error) return retried.ancestors;
  }
  return reject(`too-long-mempool-chain, ${walked.error}`);
}

const named = (tx) => `${tx.txid()} (wtxid=${tx.wtxid()})`;
const truc = (message) => reject(`TRUC-violation, ${message}`);

// Version 3 spends only from version 3 while unconfirmed and the other way round, stays within
// 10 kvB, has at most one unconfirmed ancestor, and a child of 1 kvB at most is its parent's
// only one. A second child may take the first one's place under the replacement rules: the
// answer is that sibling's txid, to be replaced, or null.
export function checkTruc(chain, tx, vsize, ancestors, directConflicts) {
  for (const id of ancestors) {
    const ancestor = chain.mempool.get(id).tx;
    if (tx.version !== TRUC_VERSION && ancestor.version === TRUC_VERSION) {
      truc(`non-version=3 tx ${named(tx)} cannot spend from version=3 tx ${named(ancestor)}`);
    } else if (tx.version === TRUC_VERSION && ancestor.version !== TRUC_VERSION) {
      truc(`version=3 tx ${named(tx)} cannot spend from non-version=3 tx ${named(ancestor)}`);
    }
  }
  if (tx.version !== TRUC_VERSION) return null;
  if (vsize > TRUC_MAX_VSIZE) truc(`version=3 tx ${named(tx)} is too big: ${vsize} > ${TRUC_MAX_VSIZE} virtual bytes`);
  if (ancestors.size + 1 > 2) truc(`tx ${named(tx)} would have too many ancestors`);
  if (ancestors.size === 0) return null;
  const [parentId] = ancestors;
  if (vsize > TRUC_CHILD_MAX_VSIZE) {
    truc(`version=3 child tx ${named(tx)} is too big: ${vsize} > ${TRUC_CHILD_MAX_VSIZE} virtual bytes`);
  }
  const children = [...chain.mempoolDescendants(parentId)];
  const childReplaced = children.some((id) => directConflicts.has(id));
  if (children.length + 1 + 1 > 2 && !childReplaced) {
    // Only a lone sibling without descendants of its own (a reorg may leave more) can go.
    if (children.length === 1 && chain.mempoolAncestors(children[0]).size === 1) return children[0];
    truc(`tx ${named(chain.mempool.get(parentId).tx)} would exceed descendant count limit`);
  }
  return null;
}

export const isTruc = (tx) => tx.version === TRUC_VERSION;
