#include "btc/miniscript_analysis.h"

#include "btc/hash.h"

#include <algorithm>

namespace tarnovell::btc::miniscript {

namespace {

constexpr std::size_t kMaxScriptSize = 3600;
constexpr std::uint32_t kMaxOps = 201;
constexpr std::uint32_t kMaxStackItems = 100;
constexpr std::uint32_t kSigSize = 1 + 72;
constexpr std::uint32_t kKeySize = 1 + 33;

// A number that may be absent (no such satisfaction). + needs both, | takes the larger.
struct Bound {
  bool valid = false;
  std::uint32_t value = 0;
  Bound() = default;
  Bound(std::uint32_t v) : valid(true), value(v) {}
  friend Bound operator+(Bound a, Bound b) {
    if (!a.valid || !b.valid) return {};
    return Bound(a.value + b.value);
  }
  friend Bound operator|(Bound a, Bound b) {
    if (!a.valid) return b;
    if (!b.valid) return a;
    return Bound(std::max(a.value, b.value));
  }
};

struct SatDsatBounds {
  Bound sat;
  Bound dsat;
};

struct Figures {
  std::uint32_t op_count = 0;  // opcodes in the script that count in every execution
  SatDsatBounds ops;           // further opcodes counted by satisfying/dissatisfying
  SatDsatBounds stack;
  SatDsatBounds witness;
};

// Best k-of-n combination over the children, by dynamic programming: sats[j] is the largest
// total with j of the children so far satisfied.
SatDsatBounds threshold(const std::vector<SatDsatBounds>& subs, std::uint32_t k) {
  std::vector<Bound> sats{Bound(0)};
  for (const SatDsatBounds& s : subs) {
    std::vector<Bound> next{sats[0] + s.dsat};
    for (std::size_t j = 1; j < sats.size(); ++j) {
      next.push_back((sats[j] + s.dsat) | (sats[j - 1] + s.sat));
    }
    next.push_back(sats.back() + s.sat);
    sats = std::move(next);
  }
  if (k >= sats.size()) return {Bound(), sats[0]};
  return {sats[k], sats[0]};
}

std::size_t num_size(std::uint32_t n) {
  ScriptBuilder b;
  b.push_int(n);
  return b.script().bytes.size();
}

Figures figures(const Node& n) {
  std::vector<Figures> s;
  s.reserve(n.subs.size());
  for (const Node& sub : n.subs) s.push_back(figures(sub));
  Figures f;
  auto pick = [&](auto member) {
    std::vector<SatDsatBounds> v;
    for (const Figures& x : s) v.push_back(x.*member);
    return v;
  };
  switch (n.fragment) {
    case Fragment::Just1:
      f.ops = {0, {}};
      f.stack = {0, {}};
      f.witness = {0, {}};
      break;
    case Fragment::Just0:
      f.ops = {{}, 0};
      f.stack = {{}, 0};
      f.witness = {{}, 0};
      break;
    case Fragment::PkK:
      f.ops = {0, 0};
      f.stack = {1, 1};
      f.witness = {kSigSize, 1};
      break;
    case Fragment::PkH:
      f.op_count = 3;
      f.ops = {0, 0};
      f.stack = {2, 2};
      f.witness = {kSigSize + kKeySize, 1 + kKeySize};
      break;
    case Fragment::Older:
    case Fragment::After:
      f.op_count = 1;
      f.ops = {0, {}};
      f.stack = {0, {}};
      f.witness = {0, {}};
      break;
    case Fragment::Sha256:
    case Fragment::Hash256:
    case Fragment::Ripemd160:
    case Fragment::Hash160:
      f.op_count = 4;
      f.ops = {0, {}};
      f.stack = {1, {}};
      f.witness = {1 + 32, {}};
      break;
    case Fragment::AndV: {
      const Figures &x = s[0], &y = s[1];
      f.op_count = x.op_count + y.op_count;
      f.ops = {x.ops.sat + y.ops.sat, {}};
      f.stack = {x.stack.sat + y.stack.sat, {}};
      f.witness = {x.witness.sat + y.witness.sat, {}};
      break;
    }
    case Fragment::AndB: {
      const Figures &x = s[0], &y = s[1];
      f.op_count = 1 + x.op_count + y.op_count;
      f.ops = {x.ops.sat + y.ops.sat, x.ops.dsat + y.ops.dsat};
      f.stack = {x.stack.sat + y.stack.sat, x.stack.dsat + y.stack.dsat};
      f.witness = {x.witness.sat + y.witness.sat, x.witness.dsat + y.witness.dsat};
      break;
    }
    case Fragment::OrB: {
      const Figures &x = s[0], &y = s[1];
      f.op_count = 1 + x.op_count + y.op_count;
      auto both = [](SatDsatBounds a, SatDsatBounds b) {
        return SatDsatBounds{(a.sat + b.dsat) | (a.dsat + b.sat), a.dsat + b.dsat};
      };
      f.ops = both(x.ops, y.ops);
      f.stack = both(x.stack, y.stack);
      f.witness = both(x.witness, y.witness);
      break;
    }
    case Fragment::OrD:
    case Fragment::OrC: {
      const Figures &x = s[0], &y = s[1];
      const bool d = n.fragment == Fragment::OrD;
      f.op_count = (d ? 3 : 2) + x.op_count + y.op_count;
      auto either = [d](SatDsatBounds a, SatDsatBounds b) {
        return SatDsatBounds{a.sat | (a.dsat + b.sat), d ? a.dsat + b.dsat : Bound()};
      };
      f.ops = either(x.ops, y.ops);
      f.stack = either(x.stack, y.stack);
      f.witness = either(x.witness, y.witness);
      break;
    }
    case Fragment::OrI: {
      const Figures &x = s[0], &y = s[1];
      f.op_count = 3 + x.op_count + y.op_count;
      f.ops = {x.ops.sat | y.ops.sat, x.ops.dsat | y.ops.dsat};
      f.stack = {(x.stack.sat + 1) | (y.stack.sat + 1), (x.stack.dsat + 1) | (y.stack.dsat + 1)};
      // The selector: a push of 1 (two bytes) for the left branch, an empty item for the right.
      f.witness = {(x.witness.sat + 2) | (y.witness.sat + 1),
                   (x.witness.dsat + 2) | (y.witness.dsat + 1)};
      break;
    }
    case Fragment::AndOr: {
      const Figures &x = s[0], &y = s[1], &z = s[2];
      f.op_count = 3 + x.op_count + y.op_count + z.op_count;
      auto andor = [](SatDsatBounds a, SatDsatBounds b, SatDsatBounds c) {
        return SatDsatBounds{(a.sat + b.sat) | (a.dsat + c.sat), a.dsat + c.dsat};
      };
      f.ops = andor(x.ops, y.ops, z.ops);
      f.stack = andor(x.stack, y.stack, z.stack);
      f.witness = andor(x.witness, y.witness, z.witness);
      break;
    }
    case Fragment::Multi: {
      const auto nk = static_cast<std::uint32_t>(n.keys.size());
      f.op_count = 1;
      f.ops = {nk, nk};
      f.stack = {n.k + 1, n.k + 1};
      f.witness = {n.k * kSigSize + 1, n.k + 1};
      break;
    }
    case Fragment::MultiA: {
      // Tapscript figures (64-byte signatures plus hash type); not used by the P2WSH limits.
      const auto nk = static_cast<std::uint32_t>(n.keys.size());
      f.op_count = nk + 1;
      f.ops = {0, 0};
      f.stack = {nk, nk};
      f.witness = {n.k * (1 + 65) + (nk - std::min(n.k, nk)), nk};
      break;
    }
    case Fragment::WrapA:
    case Fragment::WrapS:
    case Fragment::WrapC:
    case Fragment::WrapN:
      f = s[0];
      f.op_count = s[0].op_count + (n.fragment == Fragment::WrapA ? 2 : 1);
      break;
    case Fragment::WrapD:
      f.op_count = 3 + s[0].op_count;
      f.ops = {s[0].ops.sat, 0};
      f.stack = {s[0].stack.sat + 1, 1};
      f.witness = {s[0].witness.sat + 2, 1};
      break;
    case Fragment::WrapJ:
      f.op_count = 4 + s[0].op_count;
      f.ops = {s[0].ops.sat, 0};
      f.stack = {s[0].stack.sat, 1};
      f.witness = {s[0].witness.sat, 1};
      break;
    case Fragment::WrapV:
      f.op_count = s[0].op_count + (n.subs[0].type.has(Type::of("x")) ? 1 : 0);
      f.ops = {s[0].ops.sat, {}};
      f.stack = {s[0].stack.sat, {}};
      f.witness = {s[0].witness.sat, {}};
      break;
    case Fragment::Thresh: {
      for (const Figures& x : s) f.op_count += x.op_count + 1;
      f.ops = threshold(pick(&Figures::ops), n.k);
      f.stack = threshold(pick(&Figures::stack), n.k);
      f.witness = threshold(pick(&Figures::witness), n.k);
      break;
    }
  }
  return f;
}

std::size_t length(const Node& n) {
  std::size_t sub = 0;
  for (const Node& s : n.subs) sub += length(s);
  switch (n.fragment) {
    case Fragment::Just0:
    case Fragment::Just1:
      return 1;
    case Fragment::PkK:
      return 34;
    case Fragment::PkH:
      return 3 + 21;
    case Fragment::Older:
    case Fragment::After:
      return 1 + num_size(n.k);
    case Fragment::Sha256:
    case Fragment::Hash256:
      return 4 + 2 + 33;
    case Fragment::Ripemd160:
    case Fragment::Hash160:
      return 4 + 2 + 21;
    case Fragment::Multi:
      return 1 + num_size(static_cast<std::uint32_t>(n.keys.size())) + num_size(n.k) +
             34 * n.keys.size();
    case Fragment::MultiA:
      return (1 + 32 + 1) * n.keys.size() + num_size(n.k) + 1;
    case Fragment::AndV:
      return sub;
    case Fragment::WrapV:
      return sub + (n.subs[0].type.has(Type::of("x")) ? 1 : 0);
    case Fragment::WrapS:
    case Fragment::WrapC:
    case Fragment::WrapN:
    case Fragment::AndB:
    case Fragment::OrB:
      return sub + 1;
    case Fragment::WrapA:
    case Fragment::OrC:
      return sub + 2;
    case Fragment::WrapD:
    case Fragment::OrD:
    case Fragment::OrI:
    case Fragment::AndOr:
      return sub + 3;
    case Fragment::WrapJ:
      return sub + 4;
    case Fragment::Thresh:
      return sub + n.subs.size() + num_size(n.k);
  }
  return sub;
}

// `verify`: the script is followed by OP_VERIFY, so the last opcode takes its VERIFY form.
void emit(const Node& n, bool verify, const KeyBytes& key_bytes, ScriptBuilder& b) {
  auto sub = [&](std::size_t i, bool v) { emit(n.subs[i], v, key_bytes, b); };
  switch (n.fragment) {
    case Fragment::Just0:
      b.op(OP_0);
      return;
    case Fragment::Just1:
      b.op(OP_1);
      return;
    case Fragment::PkK:
      b.push(key_bytes(n.keys[0]));
      return;
    case Fragment::PkH: {
      Bytes key = key_bytes(n.keys[0]);
      Hash160 h = hash160(key);
      b.op(OP_DUP).op(OP_HASH160).push(h).op(OP_EQUALVERIFY);
      return;
    }
    case Fragment::Older:
      b.push_int(n.k).op(OP_CHECKSEQUENCEVERIFY);
      return;
    case Fragment::After:
      b.push_int(n.k).op(OP_CHECKLOCKTIMEVERIFY);
      return;
    case Fragment::Sha256:
    case Fragment::Hash256:
    case Fragment::Ripemd160:
    case Fragment::Hash160: {
      std::uint8_t op = n.fragment == Fragment::Sha256      ? OP_SHA256
                        : n.fragment == Fragment::Hash256   ? OP_HASH256
                        : n.fragment == Fragment::Ripemd160 ? OP_RIPEMD160
                                                            : OP_HASH160;
      b.op(OP_SIZE).push_int(32).op(OP_EQUALVERIFY).op(op).push(n.hash);
      b.op(verify ? OP_EQUALVERIFY : OP_EQUAL);
      return;
    }
    case Fragment::WrapA:
      b.op(OP_TOALTSTACK);
      sub(0, false);
      b.op(OP_FROMALTSTACK);
      return;
    case Fragment::WrapS:
      b.op(OP_SWAP);
      sub(0, verify);
      return;
    case Fragment::WrapC:
      sub(0, false);
      b.op(verify ? OP_CHECKSIGVERIFY : OP_CHECKSIG);
      return;
    case Fragment::WrapD:
      b.op(OP_DUP).op(OP_IF);
      sub(0, false);
      b.op(OP_ENDIF);
      return;
    case Fragment::WrapV:
      sub(0, true);
      if (n.subs[0].type.has(Type::of("x"))) b.op(OP_VERIFY);
      return;
    case Fragment::WrapJ:
      b.op(OP_SIZE).op(OP_0NOTEQUAL).op(OP_IF);
      sub(0, false);
      b.op(OP_ENDIF);
      return;
    case Fragment::WrapN:
      sub(0, false);
      b.op(OP_0NOTEQUAL);
      return;
    case Fragment::AndV:
      sub(0, false);
      sub(1, verify);
      return;
    case Fragment::AndB:
      sub(0, false);
      sub(1, false);
      b.op(OP_BOOLAND);
      return;
    case Fragment::OrB:
      sub(0, false);
      sub(1, false);
      b.op(OP_BOOLOR);
      return;
    case Fragment::OrD:
      sub(0, false);
      b.op(OP_IFDUP).op(OP_NOTIF);
      sub(1, false);
      b.op(OP_ENDIF);
      return;
    case Fragment::OrC:
      sub(0, false);
      b.op(OP_NOTIF);
      sub(1, false);
      b.op(OP_ENDIF);
      return;
    case Fragment::OrI:
      b.op(OP_IF);
      sub(0, false);
      b.op(OP_ELSE);
      sub(1, false);
      b.op(OP_ENDIF);
      return;
    case Fragment::AndOr:
      sub(0, false);
      b.op(OP_NOTIF);
      sub(2, false);
      b.op(OP_ELSE);
      sub(1, false);
      b.op(OP_ENDIF);
      return;
    case Fragment::Multi:
      b.push_int(n.k);
      for (std::uint32_t k : n.keys) b.push(key_bytes(k));
      b.push_int(static_cast<std::int64_t>(n.keys.size()));
      b.op(verify ? OP_CHECKMULTISIGVERIFY : OP_CHECKMULTISIG);
      return;
    case Fragment::MultiA:
      for (std::size_t i = 0; i < n.keys.size(); ++i) {
        b.push(key_bytes(n.keys[i])).op(i == 0 ? OP_CHECKSIG : OP_CHECKSIGADD);
      }
      b.push_int(n.k).op(verify ? OP_NUMEQUALVERIFY : OP_NUMEQUAL);
      return;
    case Fragment::Thresh:
      for (std::size_t i = 0; i < n.subs.size(); ++i) {
        sub(i, false);
        if (i > 0) b.op(OP_ADD);
      }
      b.push_int(n.k).op(verify ? OP_EQUALVERIFY : OP_EQUAL);
      return;
  }
}

std::optional<std::uint32_t> value_of(Bound b) {
  if (!b.valid) return std::nullopt;
  return b.value;
}

}  // namespace

Script compile(const Node& node, const KeyBytes& key_bytes) {
  ScriptBuilder b;
  emit(node, false, key_bytes, b);
  return std::move(b).build();
}

std::size_t script_size(const Node& node) {
  return length(node);
}

Resources resources(const Node& node) {
  Figures f = figures(node);
  Resources r;
  if (f.ops.sat.valid) r.ops = f.op_count + f.ops.sat.value;
  r.stack_items = value_of(f.stack.sat);
  r.max_satisfaction_size = value_of(f.witness.sat);
  return r;
}

std::string_view sanity_issue_text(SanityIssue issue) {
  switch (issue) {
    case SanityIssue::InvalidType:
      return "not a valid top-level Miniscript expression";
    case SanityIssue::ScriptTooLarge:
      return "script larger than 3600 bytes";
    case SanityIssue::TooManyOps:
      return "more than 201 opcodes";
    case SanityIssue::TooManyStackItems:
      return "more than 100 witness items";
    case SanityIssue::Malleable:
      return "a spending path is malleable";
    case SanityIssue::MixedTimelocks:
      return "a spending path mixes height and time locks";
    case SanityIssue::RepeatedKey:
      return "a key is used twice";
    case SanityIssue::NoSignature:
      return "a spending path needs no signature";
  }
  return "";
}

std::optional<SanityIssue> check_sanity(const Node& node, const SameKey& same_key) {
  if (node.type.empty() || !node.type.has(Type::of("B"))) return SanityIssue::InvalidType;
  if (script_size(node) > kMaxScriptSize) return SanityIssue::ScriptTooLarge;
  Resources r = resources(node);
  if (r.ops && *r.ops > kMaxOps) return SanityIssue::TooManyOps;
  if (r.stack_items && *r.stack_items > kMaxStackItems) return SanityIssue::TooManyStackItems;
  if (!node.type.has(Type::of("m"))) return SanityIssue::Malleable;
  if (!node.type.has(Type::of("k"))) return SanityIssue::MixedTimelocks;
  std::vector<std::uint32_t> keys;
  for_each_key(node, [&](std::uint32_t k) { keys.push_back(k); });
  for (std::size_t i = 0; i < keys.size(); ++i) {
    for (std::size_t j = i + 1; j < keys.size(); ++j) {
      if (same_key(keys[i], keys[j])) return SanityIssue::RepeatedKey;
    }
  }
  if (!node.type.has(Type::of("s"))) return SanityIssue::NoSignature;
  return std::nullopt;
}

}  // namespace tarnovell::btc::miniscript
