// Our line icons on a 24 × 24 grid, drawn in the current text colour.
const paths: Record<string, string> = {
  in: 'M12 4v15M6 13l6 6 6-6',
  out: 'M12 20V5M6 11l6-6 6 6',
  close: 'M6 6l12 12M18 6L6 18',
  back: 'M15 5l-7 7 7 7',
  touch:
    'M12 11v3.5c0 2-.6 3.8-1.7 5.3M8.6 9.4A4 4 0 0 1 16 11.5V13c0 2.6-.5 4.8-1.4 6.7M5.5 16.5c.6-1.5.9-3.2.9-5a5.6 5.6 0 0 1 9.5-4M18.9 10.3c.1.4.1.8.1 1.2 0 2.6-.3 5-.9 7M3.6 12.5c0-.3-.1-.6-.1-1A8.5 8.5 0 0 1 17.8 5.3',
  lock: 'M6 10.5h12v9.5H6zM8.5 10.5V7.5a3.5 3.5 0 0 1 7 0v3M12 14.5v2',
  gear:
    'M12 9.2a2.8 2.8 0 1 0 0 5.6 2.8 2.8 0 0 0 0-5.6zM19.4 13.5l1.6 1.2-1.8 3.1-1.9-.7a7.4 7.4 0 0 1-1.8 1l-.3 2h-3.6l-.3-2a7.4 7.4 0 0 1-1.8-1l-1.9.7-1.8-3.1 1.6-1.2a7.4 7.4 0 0 1 0-2.1L3 10.2l1.8-3.1 1.9.7a7.4 7.4 0 0 1 1.8-1l.3-2h3.6l.3 2a7.4 7.4 0 0 1 1.8 1l1.9-.7 1.8 3.1-1.6 1.2a7.4 7.4 0 0 1 0 2.1z',
  refresh: 'M19 12a7 7 0 1 1-2.1-5M19 4v4h-4',
  eye: 'M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12zM12 9.2a2.8 2.8 0 1 0 0 5.6 2.8 2.8 0 0 0 0-5.6z',
  eyeOff:
    'M4 4l16 16M9.9 5.8A8.9 8.9 0 0 1 12 5.5C18 5.5 21.5 12 21.5 12a16 16 0 0 1-3 3.7M6.3 7.4A15.6 15.6 0 0 0 2.5 12S6 18.5 12 18.5a8.6 8.6 0 0 0 4-1M10 10.1a2.8 2.8 0 0 0 3.9 3.9',
  copy: 'M9 9h10v11H9zM15 9V4H5v11h4',
  shield: 'M12 3l7.5 3v5.5c0 4.5-3.1 8.2-7.5 9.5-4.4-1.3-7.5-5-7.5-9.5V6zM9 12l2.2 2.2L15.5 10',
  check: 'M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM8 12.2l2.8 2.8L16.2 9.5',
  clock: 'M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM12 7v5l3.5 2',
  paste: 'M9 4h6v3H9zM15 5.5h3.5V21h-13V5.5H9M9 12h6M9 16h4',
  ext: 'M14 4h6v6M20 4l-9 9M18 14v6H4V6h6',
  check20: 'M5 12.5l4.5 4.5L19 7.5',
  checkSmall: 'M5 12.5l4.5 4.5L19 7.5',
  snow: 'M12 3v18M4.2 7.5l15.6 9M4.2 16.5l15.6-9M9.5 4.5L12 7l2.5-2.5M9.5 19.5L12 17l2.5 2.5',
  coin: 'M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM10 8h3.2a2 2 0 0 1 0 4H10zM10 12h3.8a2 2 0 0 1 0 4H10zM10 8v8M11.5 6.5V8M11.5 16v1.5',
  info: 'M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM12 11v5.5M12 7.6v.1',
  chevron: 'M9 5l7 7-7 7',
  hourglass: 'M6.5 3.5h11M6.5 20.5h11M8 3.5c0 4.5 8 4.5 8 8.5s-8 4-8 8.5M16 3.5c0 4.5-8 4.5-8 8.5s8 4 8 8.5',
  term: 'M3.5 5h17v14h-17zM7 9.5l3 2.5-3 2.5M12.5 15h4.5',
  onion:
    'M12 3.5c-.5 2-2 2.8-2 2.8C6.8 7.8 5 10.5 5 14a7 7 0 0 0 14 0c0-3.5-1.8-6.2-5-7.7 0 0-1.5-.8-2-2.8zM12 9.5c-2 1-3.2 2.6-3.2 4.5s1.4 3.8 3.2 3.8 3.2-1.8 3.2-3.8-1.2-3.5-3.2-4.5zM12 9.5v8.3',
};

export type IconName = keyof typeof paths;

export function Icon({ name, size }: { name: IconName; size?: number }) {
  const px = size ?? (name === 'checkSmall' ? 16 : 20);
  return (
    <svg
      width={px}
      height={px}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.75}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      <path d={paths[name]} />
    </svg>
  );
}
