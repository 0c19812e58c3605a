// What typing or pasting into one input of the restore grid does to the grid.
export type Length = 12 | 24;

export type Typed = {
  words: string[]; // always 24 slots; the first `length` are shown
  length: Length;
  pasted: boolean; // more than one word came in: the clipboard should be emptied
  refused: number | null; // a paste that cannot be placed whole: its word count
};

export function emptyWords(): string[] {
  return Array(24).fill('');
}

// A paste is placed only whole. Cutting a longer phrase down to the grid would keep a wrong
// phrase that can still pass the checksum (1 in 16 for 12 words) and restore another, empty
// wallet; so a 15-, 18- or 21-word phrase, or words that run past the last input, are refused.
// Words that end exactly at input 24 switch the grid to 24 words.
export function typeInto(words: string[], length: Length, index: number, text: string): Typed {
  const pieces = text.toLowerCase().trim().split(/\s+/).filter((p) => p !== '');
  if (pieces.length <= 1) {
    const next = words.slice();
    next[index] = text.toLowerCase().replace(/[^a-z]/g, '');
    return { words: next, length, pasted: false, refused: null };
  }
  const n = pieces.length;
  const end = index + n;
  const wholePhrase = index === 0 && n > 12 && n !== 24;
  if (wholePhrase || (end > length && end !== 24)) return { words, length, pasted: true, refused: n };
  const next = words.slice();
  pieces.forEach((p, i) => {
    next[index + i] = p.replace(/[^a-z]/g, '');
  });
  return { words: next, length: end > length ? 24 : length, pasted: true, refused: null };
}

// The first five list words starting with the text, unless the text is a word itself.
export function suggestions(text: string, list: readonly string[], known: ReadonlySet<string>): string[] {
  if (text === '' || known.has(text)) return [];
  const out: string[] = [];
  for (const w of list) {
    if (w.startsWith(text)) {
      out.push(w);
      if (out.length === 5) break;
    }
  }
  return out;
}
