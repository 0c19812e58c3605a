import { describe, expect, test } from 'vitest';
import { emptyWords, suggestions, typeInto } from '../src/onboarding/restore-input';

const phrase = (n: number) => Array.from({ length: n }, (_, i) => `w${String.fromCharCode(97 + (i % 26))}`);

describe('typing and pasting into the restore grid', () => {
  test('typed text keeps lower-case letters only', () => {
    const r = typeInto(emptyWords(), 12, 3, 'Abandon1');
    expect(r.words[3]).toBe('abandon');
    expect(r).toMatchObject({ length: 12, pasted: false, refused: null });
  });

  test('a 24-word phrase pasted into the 12-word grid switches to 24, in order', () => {
    const words = phrase(24);
    const r = typeInto(emptyWords(), 12, 0, words.join('\n'));
    expect(r.length).toBe(24);
    expect(r.words).toEqual(words.map((w) => w.replace(/[^a-z]/g, '')));
    expect(r.pasted).toBe(true);
  });

  test('12 words fill the 12-word grid and keep its length', () => {
    const r = typeInto(emptyWords(), 12, 0, ` ${phrase(12).join('  ')}\t`);
    expect(r.length).toBe(12);
    expect(r.words.slice(0, 12)).toEqual(phrase(12));
  });

  // Keeping the first 12 of a longer phrase would restore a different wallet whenever the cut
  // happens to pass the checksum.
  test.each([13, 15, 18, 21, 25])('a %i-word phrase is refused whole, in either grid', (n) => {
    for (const length of [12, 24] as const) {
      const before = emptyWords();
      before[5] = 'kept';
      const r = typeInto(before, length, 0, phrase(n).join(' '));
      expect(r).toMatchObject({ words: before, length, pasted: true, refused: n });
    }
  });

  test('the second half of a 24-word phrase goes into the second half', () => {
    const first = typeInto(emptyWords(), 24, 0, phrase(12).join(' '));
    const both = typeInto(first.words, 24, 12, phrase(12).join(' '));
    expect(both.refused).toBeNull();
    expect(both.words.filter((w) => w !== '')).toHaveLength(24);
  });

  test('words that would run past the last input are refused', () => {
    expect(typeInto(emptyWords(), 12, 8, phrase(6).join(' ')).refused).toBe(6);
    expect(typeInto(emptyWords(), 24, 20, phrase(6).join(' ')).refused).toBe(6);
    expect(typeInto(emptyWords(), 12, 8, phrase(4).join(' ')).refused).toBeNull();
  });
});

test('suggestions: the first five list words with the prefix, none for a whole word', () => {
  const list = ['abandon', 'ability', 'able', 'about', 'above', 'absent', 'zoo'];
  const known = new Set(list);
  expect(suggestions('ab', list, known)).toEqual(['abandon', 'ability', 'able', 'about', 'above']);
  expect(suggestions('able', list, known)).toEqual([]);
  expect(suggestions('', list, known)).toEqual([]);
  expect(suggestions('zz', list, known)).toEqual([]);
});
