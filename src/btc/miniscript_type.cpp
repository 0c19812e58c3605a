#include "btc/miniscript_type.h"

namespace tarnovell::btc::miniscript {

std::string Type::letters() const {
  std::string out;
  for (std::size_t i = 0; i < kLetters.size(); ++i) {
    if (bits_ & (std::uint32_t{1} << i)) out.push_back(kLetters[i]);
  }
  return out;
}

namespace {

constexpr std::uint32_t kSequenceTypeFlag = 1u << 22;
constexpr std::uint32_t kLocktimeThreshold = 500000000;

// k survives a combination of two children that are both needed when neither pairs a height
// lock with a time lock of the same kind (relative with relative, absolute with absolute).
bool no_mix(Type x, Type y) {
  return !((x.has(Type::of("g")) && y.has(Type::of("h"))) ||
           (x.has(Type::of("h")) && y.has(Type::of("g"))) ||
           (x.has(Type::of("i")) && y.has(Type::of("j"))) ||
           (x.has(Type::of("j")) && y.has(Type::of("i"))));
}

Type combine_both(Type x, Type y) {
  return Type::of("k").when((x & y).has(Type::of("k")) && no_mix(x, y));
}

Type thresh_type(std::span<const Type> subs, std::uint32_t k) {
  bool all_e = true;
  bool all_m = true;
  std::uint32_t args = 0;
  std::uint32_t num_s = 0;
  Type locks = Type::of("k");
  for (std::size_t i = 0; i < subs.size(); ++i) {
    Type t = subs[i];
    if (!t.has(i == 0 ? Type::of("Bdu") : Type::of("Wdu"))) return Type();
    if (!t.has(Type::of("e"))) all_e = false;
    if (!t.has(Type::of("m"))) all_m = false;
    if (t.has(Type::of("s"))) ++num_s;
    args += t.has(Type::of("z")) ? 0 : t.has(Type::of("o")) ? 1 : 2;
    // With k > 1 two different children may both be needed, so their locks must not mix.
    bool keeps_k = (locks & t).has(Type::of("k")) && (k <= 1 || no_mix(locks, t));
    locks = ((locks | t) & Type::of("ghij")) | Type::of("k").when(keeps_k);
  }
  const std::uint32_t n = static_cast<std::uint32_t>(subs.size());
  return Type::of("Bdu") | Type::of("z").when(args == 0) | Type::of("o").when(args == 1) |
         Type::of("e").when(all_e && num_s == n) |
         Type::of("m").when(all_e && all_m && num_s >= n - k) |
         Type::of("s").when(num_s >= n - k + 1) | locks;
}

Type raw_type(Fragment f, std::span<const Type> s, std::uint32_t k) {
  const Type x = s.size() > 0 ? s[0] : Type();
  const Type y = s.size() > 1 ? s[1] : Type();
  const Type z = s.size() > 2 ? s[2] : Type();
  const Type locks = Type::of("ghijk");
  switch (f) {
    case Fragment::PkK:
      return Type::of("Konudemsxk");
    case Fragment::PkH:
      return Type::of("Knudemsxk");
    case Fragment::Older:
      return Type::of("g").when((k & kSequenceTypeFlag) != 0) |
             Type::of("h").when((k & kSequenceTypeFlag) == 0) | Type::of("Bzfmxk");
    case Fragment::After:
      return Type::of("i").when(k >= kLocktimeThreshold) |
             Type::of("j").when(k < kLocktimeThreshold) | Type::of("Bzfmxk");
    case Fragment::Sha256:
    case Fragment::Hash256:
    case Fragment::Ripemd160:
    case Fragment::Hash160:
      return Type::of("Bonudmk");
    case Fragment::Just1:
      return Type::of("Bzufmxk");
    case Fragment::Just0:
      return Type::of("Bzudemsxk");
    case Fragment::WrapA:
      return Type::of("W").when(x.has(Type::of("B"))) | (x & locks) | (x & Type::of("udfems")) |
             Type::of("x");
    case Fragment::WrapS:
      return Type::of("W").when(x.has(Type::of("Bo"))) | (x & locks) | (x & Type::of("udfemsx"));
    case Fragment::WrapC:
      return Type::of("B").when(x.has(Type::of("K"))) | (x & locks) | (x & Type::of("ondfem")) |
             Type::of("us");
    case Fragment::WrapD:
      // Not u in P2WSH: MINIMALIF is only a relay rule there.
      return Type::of("B").when(x.has(Type::of("Vz"))) | Type::of("o").when(x.has(Type::of("z"))) |
             Type::of("e").when(x.has(Type::of("f"))) | (x & locks) | (x & Type::of("ms")) |
             Type::of("ndx");
    case Fragment::WrapV:
      return Type::of("V").when(x.has(Type::of("B"))) | (x & locks) | (x & Type::of("zonms")) |
             Type::of("fx");
    case Fragment::WrapJ:
      return Type::of("B").when(x.has(Type::of("Bn"))) | Type::of("e").when(x.has(Type::of("f"))) |
             (x & locks) | (x & Type::of("oums")) | Type::of("ndx");
    case Fragment::WrapN:
      return (x & locks) | (x & Type::of("Bzondfems")) | Type::of("ux");
    case Fragment::AndV:
      return (y & Type::of("KVB")).when(x.has(Type::of("V"))) | (x & Type::of("n")) |
             (y & Type::of("n")).when(x.has(Type::of("z"))) |
             ((x | y) & Type::of("o")).when((x | y).has(Type::of("z"))) |
             (x & y & Type::of("dmz")) | ((x | y) & Type::of("s")) |
             Type::of("f").when(y.has(Type::of("f")) || x.has(Type::of("s"))) |
             (y & Type::of("ux")) | ((x | y) & Type::of("ghij")) | combine_both(x, y);
    case Fragment::AndB:
      return (x & Type::of("B")).when(y.has(Type::of("W"))) |
             ((x | y) & Type::of("o")).when((x | y).has(Type::of("z"))) | (x & Type::of("n")) |
             (y & Type::of("n")).when(x.has(Type::of("z"))) |
             (x & y & Type::of("e")).when((x & y).has(Type::of("s"))) | (x & y & Type::of("dzm")) |
             Type::of("f").when((x & y).has(Type::of("f")) || x.has(Type::of("sf")) ||
                                y.has(Type::of("sf"))) |
             ((x | y) & Type::of("s")) | Type::of("ux") | ((x | y) & Type::of("ghij")) |
             combine_both(x, y);
    case Fragment::OrB:
      return Type::of("B").when(x.has(Type::of("Bd")) && y.has(Type::of("Wd"))) |
             ((x | y) & Type::of("o")).when((x | y).has(Type::of("z"))) |
             (x & y & Type::of("m"))
                 .when((x | y).has(Type::of("s")) && (x & y).has(Type::of("e"))) |
             (x & y & Type::of("zse")) | Type::of("dux") | ((x | y) & Type::of("ghij")) |
             (x & y & Type::of("k"));
    case Fragment::OrD:
      return (y & Type::of("B")).when(x.has(Type::of("Bdu"))) |
             (x & Type::of("o")).when(y.has(Type::of("z"))) |
             (x & y & Type::of("m")).when(x.has(Type::of("e")) && (x | y).has(Type::of("s"))) |
             (x & y & Type::of("zs")) | (y & Type::of("ufde")) | Type::of("x") |
             ((x | y) & Type::of("ghij")) | (x & y & Type::of("k"));
    case Fragment::OrC:
      return (y & Type::of("V")).when(x.has(Type::of("Bdu"))) |
             (x & Type::of("o")).when(y.has(Type::of("z"))) |
             (x & y & Type::of("m")).when(x.has(Type::of("e")) && (x | y).has(Type::of("s"))) |
             (x & y & Type::of("zs")) | Type::of("fx") | ((x | y) & Type::of("ghij")) |
             (x & y & Type::of("k"));
    case Fragment::OrI:
      return (x & y & Type::of("VBKufs")) | Type::of("o").when((x & y).has(Type::of("z"))) |
             ((x | y) & Type::of("e")).when((x | y).has(Type::of("f"))) |
             (x & y & Type::of("m")).when((x | y).has(Type::of("s"))) | ((x | y) & Type::of("d")) |
             Type::of("x") | ((x | y) & Type::of("ghij")) | (x & y & Type::of("k"));
    case Fragment::AndOr:
      return (y & z & Type::of("BKV")).when(x.has(Type::of("Bdu"))) | (x & y & z & Type::of("z")) |
             ((x | (y & z)) & Type::of("o")).when((x | (y & z)).has(Type::of("z"))) |
             (y & z & Type::of("u")) |
             (z & Type::of("f")).when(x.has(Type::of("s")) || y.has(Type::of("f"))) |
             (z & Type::of("d")) |
             (z & Type::of("e")).when(x.has(Type::of("s")) || y.has(Type::of("f"))) |
             (x & y & z & Type::of("m"))
                 .when(x.has(Type::of("e")) && (x | y | z).has(Type::of("s"))) |
             (z & (x | y) & Type::of("s")) | Type::of("x") | ((x | y | z) & Type::of("ghij")) |
             Type::of("k").when((x & y & z).has(Type::of("k")) && no_mix(x, y));
    case Fragment::Multi:
      return Type::of("Bnudemsk");
    case Fragment::Thresh:
      return thresh_type(s, k);
  }
  return Type();
}

}  // namespace

Type compute_type(Fragment fragment, std::span<const Type> subs, std::uint32_t k) {
  for (Type t : subs) {
    if (t.empty()) return Type();
  }
  Type t = raw_type(fragment, subs, k);
  // Exactly one base type, or the expression is not valid.
  int bases =
      t.has(Type::of("B")) + t.has(Type::of("V")) + t.has(Type::of("K")) + t.has(Type::of("W"));
  return bases == 1 ? t : Type();
}

}  // namespace tarnovell::btc::miniscript
