// Random choices of the phrase check, from the system's cryptographic random source.
function randomWords(count: number): Uint32Array {
  return crypto.getRandomValues(new Uint32Array(count));
}

// Three distinct word positions, ascending.
export function checkPositions(wordCount: number, random = randomWords): number[] {
  const picked = new Set<number>();
  while (picked.size < 3) {
    for (const r of random(8)) {
      if (picked.size < 3) picked.add(r % wordCount);
    }
  }
  return [...picked].sort((a, b) => a - b);
}

// The right word and five other list words, sorted alphabetically.
export function answers(right: string, list: readonly string[], random = randomWords): string[] {
  const picked = new Set<string>([right]);
  while (picked.size < 6) {
    for (const r of random(12)) {
      if (picked.size < 6) picked.add(list[r % list.length]);
    }
  }
  return [...picked].sort();
}
