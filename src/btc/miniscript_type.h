// The Miniscript type system as plain data: a set of property letters per expression and the
// composition rules of every fragment in one table-like function.
//
// Base types: B (pushes a non-zero on satisfaction, zero on dissatisfaction), V (verifies, pushes
// nothing), K (pushes a key), W (a wrapped B that works one stack element down).
// Properties: z (consumes no stack), o (consumes one), n (top input never zero), d (has a
// dissatisfaction), u (pushes exactly 1 on satisfaction), e (dissatisfaction is unique),
// f (no dissatisfaction without a signature), s (every satisfaction needs a signature),
// m (non-malleable satisfaction exists), x (last opcode is not a VERIFY variant).
// Timelock kinds: g (relative time), h (relative height), i (absolute time), j (absolute height),
// k (no branch mixes a height lock with a time lock).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarnovell::btc::miniscript {

class Type {
 public:
  constexpr Type() = default;
  // The type with exactly these letters; unknown letters are a compile-time error.
  static consteval Type of(std::string_view letters) {
    std::uint32_t bits = 0;
    for (char c : letters) bits |= bit(c);
    return Type(bits);
  }

  // Every property of `other` is present.
  constexpr bool has(Type other) const { return (bits_ & other.bits_) == other.bits_; }
  constexpr bool empty() const { return bits_ == 0; }
  // This type when the condition holds, else the empty type.
  constexpr Type when(bool condition) const { return condition ? *this : Type(); }
  constexpr Type operator|(Type o) const { return Type(bits_ | o.bits_); }
  constexpr Type operator&(Type o) const { return Type(bits_ & o.bits_); }
  friend constexpr bool operator==(Type, Type) = default;

  // The letters in the order "BVKWzondufesmxghijk".
  std::string letters() const;

 private:
  constexpr explicit Type(std::uint32_t bits) : bits_(bits) {}
  static constexpr std::string_view kLetters = "BVKWzondufesmxghijk";
  static consteval std::uint32_t bit(char c) {
    for (std::size_t i = 0; i < kLetters.size(); ++i) {
      if (kLetters[i] == c) return std::uint32_t{1} << i;
    }
    throw "unknown Miniscript type letter";
  }
  std::uint32_t bits_ = 0;
};

// The fragments of the grammar. Sugar (pk, pkh, and_n, t:, l:, u:) is expressed with these.
enum class Fragment {
  Just0,
  Just1,
  PkK,
  PkH,
  Older,
  After,
  Sha256,
  Hash256,
  Ripemd160,
  Hash160,
  AndOr,
  AndV,
  AndB,
  OrB,
  OrC,
  OrD,
  OrI,
  Thresh,
  Multi,
  WrapA,
  WrapS,
  WrapC,
  WrapD,
  WrapV,
  WrapJ,
  WrapN,
};

// The type of a fragment from the types of its children (in order), its number argument k
// (threshold or lock value) and its count of children. Empty when the combination is invalid.
Type compute_type(Fragment fragment, std::span<const Type> subs, std::uint32_t k);

}  // namespace tarnovell::btc::miniscript
