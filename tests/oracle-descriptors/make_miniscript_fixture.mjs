// Writes tests/fixtures/btc/miniscript_oracle.json: random Miniscript expressions judged by
// @bitcoinerlab/miniscript (validity, sanity flags, script, non-malleable satisfactions).
// Run: node make_miniscript_fixture.mjs > ../fixtures/btc/miniscript_oracle.json
import { analyzeMiniscript, compileMiniscript, satisfier } from '@bitcoinerlab/miniscript';

let seed = 20261215;
const rnd = (n) => {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return (seed >>> 12) % n;
};
const pick = (a) => a[rnd(a.length)];
const KEYS = ['A', 'B', 'C', 'D', 'E', 'F'];
const HASH32 = 'e946029032eae1752e181bebab65de15cf0b93aaac4ee0ffdcfccb683c874d43';
const HASH20 = '1b7dd0b3e6f4ac2e4a2b1e5a0b3d7b58cc5f6d5e';
const lock = () => pick(['1', '144', '4320', '65535', '4194305', '4194400', '499999999', '500000000', '1700000000']);
const key = () => pick(KEYS);
const keys = (n) => Array.from({ length: n }, key);

function gen(t, d) {
  if (d <= 0) {
    if (t === 'B') return pick([`pk(${key()})`, `pkh(${key()})`, `older(${lock()})`, `after(${lock()})`, `sha256(${HASH32})`, `hash160(${HASH20})`]);
    if (t === 'V') return pick([`v:pk(${key()})`, `v:pkh(${key()})`, `v:older(${lock()})`, `v:after(${lock()})`]);
    if (t === 'K') return pick([`pk_k(${key()})`, `pk_h(${key()})`]);
    return pick([`s:pk(${key()})`, `a:pk(${key()})`, `a:pkh(${key()})`, `sln:older(${lock()})`]);
  }
  const e = d - 1;
  switch (t) {
    case 'B':
      switch (rnd(16)) {
        case 0: { const n = 1 + rnd(4); return `multi(${1 + rnd(n)},${keys(n).join(',')})`; }
        case 1: return `and_v(${gen('V', e)},${gen('B', e)})`;
        case 2: return `and_b(${gen('B', e)},${gen('W', e)})`;
        case 3: return `or_b(${gen('B', e)},${gen('W', e)})`;
        case 4: case 5: return `or_d(${gen('B', e)},${gen('B', e)})`;
        case 6: return `or_i(${gen('B', e)},${gen('B', e)})`;
        case 7: return `andor(${gen('B', e)},${gen('B', e)},${gen('B', e)})`;
        case 8: { const n = 1 + rnd(3); const subs = [gen('B', e)]; for (let i = 1; i < n; i++) subs.push(gen('W', e)); return `thresh(${1 + rnd(n)},${subs.join(',')})`; }
        case 9: return `c:${gen('K', e)}`;
        case 10: return `j:${gen('B', e)}`;
        case 11: return `n:${gen('B', e)}`;
        case 12: return `and_n(${gen('B', e)},${gen('B', e)})`;
        case 13: return `d:${gen('V', e)}`;
        case 14: return `t:${gen('V', e)}`;
        default: return gen('B', 0);
      }
    case 'V':
      switch (rnd(5)) {
        case 0: return `v:${gen('B', e)}`;
        case 1: return `and_v(${gen('V', e)},${gen('V', e)})`;
        case 2: return `or_c(${gen('B', e)},${gen('V', e)})`;
        case 3: return `or_i(${gen('V', e)},${gen('V', e)})`;
        default: return `andor(${gen('B', e)},${gen('V', e)},${gen('V', e)})`;
      }
    case 'K':
      switch (rnd(4)) {
        case 0: return `and_v(${gen('V', e)},${gen('K', e)})`;
        case 1: return `or_i(${gen('K', e)},${gen('K', e)})`;
        case 2: return `andor(${gen('B', e)},${gen('K', e)},${gen('K', e)})`;
        default: return gen('K', 0);
      }
    default:
      return rnd(2) ? `a:${gen('B', e)}` : `s:${gen('B', e)}`;
  }
}

// The account forms the wallet builds, plus sugar and wrapper chains.
const fixed = [
  'or_d(pk(A),and_v(v:pkh(B),older(4320)))',
  'or_d(multi(2,A,B,C),or_i(and_v(v:pkh(B),older(4320)),and_v(v:pkh(C),older(8640))))',
  'or_d(multi(2,A,B,C),or_i(and_v(v:multi(1,A,B),older(4320)),or_i(and_v(v:pkh(C),older(8640)),and_v(v:pkh(D),older(12960)))))',
  'multi(2,A,B,C)',
  'and_v(v:pk(A),after(500000000))',
  'thresh(2,pk(A),s:pk(B),sln:older(5))',
  'andor(pk(A),older(1),pk(B))',
  'and_v(v:pk(A),or_d(pk(B),older(12960)))',
  'or_b(pk(A),s:pk(B))',
  'and_b(pk(A),a:pk(A))',
  'and_v(v:older(144),after(1700000000))',
  'thresh(2,older(4194305),a:older(10),a:pk(A))',
  'l:pk(A)',
  'u:pk(A)',
  'pk(A)',
  'c:pk_h(A)',
  'and_v(v:sha256(' + HASH32 + '),pk(A))',
];

const cases = [];
const seen = new Set();
const add = (ms) => {
  if (seen.has(ms)) return;
  seen.add(ms);
  const a = analyzeMiniscript(ms);
  const c = a.valid ? compileMiniscript(ms) : null;
  let sats = null;
  if (a.issane) {
    try {
      sats = satisfier(ms).nonMalleableSats.map((s) => ({ asm: s.asm, nSequence: s.nSequence ?? null, nLockTime: s.nLockTime ?? null }));
    } catch { sats = null; }
  }
  cases.push({ ms, valid: a.valid, sane: a.issane, needsSignature: a.needsSignature, nonMalleable: a.nonMalleable,
    timelockMix: a.timelockMix, hasDuplicateKeys: a.hasDuplicateKeys, asm: c ? c.asm : null, sats });
};
fixed.forEach(add);
for (let i = 0; cases.length < 400 && i < 20000; i++) add(gen('B', 1 + rnd(4)));
process.stdout.write(JSON.stringify(cases, null, 0).replace(/\},\{/g, '},\n{') + '\n');
