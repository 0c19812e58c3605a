// Recovery words numbered from 1; in a narrow window long phrases show twelve at a time.
import { useEffect, useRef, useState } from 'react';
import { t } from '../i18n/lang';

export const WORDS_PER_PAGE = 12;
const NARROW = '(max-width: 519px)';

function useNarrow(): boolean {
  const [narrow, setNarrow] = useState(() => window.matchMedia(NARROW).matches);
  useEffect(() => {
    const q = window.matchMedia(NARROW);
    const on = () => setNarrow(q.matches);
    q.addEventListener('change', on);
    return () => q.removeEventListener('change', on);
  }, []);
  return narrow;
}

export function WordGrid({ words, onSeenAll }: { words: string[]; onSeenAll?: () => void }) {
  const narrow = useNarrow();
  const paged = narrow && words.length > WORDS_PER_PAGE;
  const pages = paged ? Math.ceil(words.length / WORDS_PER_PAGE) : 1;
  const [page, setPage] = useState(0);
  const shownPage = Math.min(page, pages - 1);
  const pressX = useRef<number | null>(null);

  useEffect(() => {
    if (shownPage === pages - 1) onSeenAll?.();
  }, [shownPage, pages, onSeenAll]);

  const first = paged ? shownPage * WORDS_PER_PAGE : 0;
  const shown = paged ? words.slice(first, first + WORDS_PER_PAGE) : words;
  const turn = (by: number) => setPage(Math.max(0, Math.min(pages - 1, shownPage + by)));

  return (
    <>
      <ol
        className={words.length === 24 && !paged ? 'words w24' : 'words'}
        start={first + 1}
        onCopy={(e) => e.preventDefault()}
        onContextMenu={(e) => e.preventDefault()}
        onPointerDown={(e) => {
          pressX.current = e.clientX;
        }}
        onPointerUp={(e) => {
          if (pressX.current === null || !paged) return;
          const dx = e.clientX - pressX.current;
          pressX.current = null;
          if (dx < -40) turn(1);
          else if (dx > 40) turn(-1);
        }}
      >
        {shown.map((w, i) => (
          <li className="word" key={first + i}>
            <b>{first + i + 1}</b>
            {w}
          </li>
        ))}
      </ol>
      {paged && (
        <div className="word-pager">
          <button type="button" aria-label={t('Vorherige Wörter')} disabled={shownPage === 0} onClick={() => turn(-1)}>
            ‹
          </button>
          <span>{t('Wörter {a}–{b} von {n}', { a: first + 1, b: first + shown.length, n: words.length })}</span>
          <button type="button" aria-label={t('Nächste Wörter')} disabled={shownPage === pages - 1} onClick={() => turn(1)}>
            ›
          </button>
        </div>
      )}
    </>
  );
}
