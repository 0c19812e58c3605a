// The block strip: the newest blocks as small 4 × 4 tiles that fill from the bottom.
import type { BlockSummary } from '../bridge/replies';

export const STRIP_BLOCKS = 7;

// For each of the 16 cells: null when empty, else its shade 0-3. A tile always shows at least
// one filled cell.
export function tileCells(block: Pick<BlockSummary, 'height' | 'fullness'>): Array<number | null> {
  const filled = Math.round(Math.max(block.fullness ?? 0, 0.08) * 16);
  return Array.from({ length: 16 }, (_, x) => (15 - x < filled ? (x * 7 + block.height) % 4 : null));
}

// The newest blocks, oldest first, as the strip draws them.
export function stripBlocks(newestFirst: BlockSummary[]): BlockSummary[] {
  return newestFirst.slice(0, STRIP_BLOCKS).reverse();
}
