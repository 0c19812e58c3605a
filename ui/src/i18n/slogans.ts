// The slogans of the unlock screen, the command sheet and a tap on the wordmark; shown as they
// stand in both languages.
export const SLOGANS = [
  'Not your keys, not your coins.',
  'Stay humble, stack sats.',
  '1 BTC = 1 BTC.',
  'Tick tock, next block.',
  "Don't trust, verify.",
  'Fix the money, fix the world.',
  'Low time preference.',
  '21 million. Not one more.',
];

export const randomSlogan = (random = Math.random): string => SLOGANS[Math.floor(random() * SLOGANS.length)];
