// Shown as they stand in both languages; one is picked when the unlock screen appears.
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
