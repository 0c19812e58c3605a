// Double SHA-256 and Bitcoin's merkle tree (last node paired with itself on odd levels).
import { createHash } from 'node:crypto';

export function sha256d(data) {
  return createHash('sha256').update(createHash('sha256').update(data).digest()).digest();
}

export const revHex = (hex) => Buffer.from(hex, 'hex').reverse().toString('hex');

// leaves: 32-byte hashes in internal byte order.
export function merkleRoot(leaves) {
  if (leaves.length === 0) return Buffer.alloc(32);
  let level = leaves.map((l) => Buffer.from(l));
  while (level.length > 1) level = nextLevel(level);
  return level[0];
}

// The sibling hashes from the bottom level up for the leaf at index.
export function merkleBranch(leaves, index) {
  const branch = [];
  let level = leaves.map((l) => Buffer.from(l));
  let pos = index;
  while (level.length > 1) {
    branch.push(level[pos ^ 1] ?? level[pos]);
    level = nextLevel(level);
    pos >>= 1;
  }
  return branch;
}

function nextLevel(level) {
  const next = [];
  for (let i = 0; i < level.length; i += 2) {
    next.push(sha256d(Buffer.concat([level[i], level[i + 1] ?? level[i]])));
  }
  return next;
}

// Every level of the tree, leaves first, for branches without rebuilding it.
export function merkleTree(leaves) {
  const levels = [leaves.map((l) => Buffer.from(l))];
  while (levels[levels.length - 1].length > 1) levels.push(nextLevel(levels[levels.length - 1]));
  return levels;
}

export function branchFromTree(levels, index) {
  const branch = [];
  let pos = index;
  for (const level of levels.slice(0, -1)) {
    branch.push(level[pos ^ 1] ?? level[pos]);
    pos >>= 1;
  }
  return branch;
}
