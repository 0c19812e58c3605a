// What a Miniscript expression costs and whether it is safe to use: its script, its resource
// use, its largest witness and the sanity check for P2WSH outputs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "btc/bytes.h"
#include "btc/miniscript.h"
#include "btc/script.h"

namespace tarnovell::btc::miniscript {

// Gives the 33-byte compressed public key of a key index.
using KeyBytes = std::function<Bytes(std::uint32_t key)>;

// The witness script of the expression (the script P2WSH commits to).
Script compile(const Node& node, const KeyBytes& key_bytes);
// Its length in bytes (keys are always 33 bytes in P2WSH, so no keys are needed).
std::size_t script_size(const Node& node);

// Resource figures of an expression, as P2WSH policy counts them.
struct Resources {
  // Non-push opcodes executed by the worst satisfaction; nullopt when it cannot be satisfied.
  std::optional<std::uint32_t> ops;
  // Stack items of the largest satisfaction (witness script not counted).
  std::optional<std::uint32_t> stack_items;
  // Bytes of the largest satisfaction's witness items, each with its length prefix, assuming
  // 72-byte signatures plus sighash byte and 33-byte keys (witness script not counted).
  std::optional<std::uint32_t> max_satisfaction_size;
};
Resources resources(const Node& node);

// Why an expression fails the sanity check; the first that applies is reported.
enum class SanityIssue {
  InvalidType,        // does not type-check, or the top level is not B
  ScriptTooLarge,     // above 3600 bytes of witness script
  TooManyOps,         // above 201 non-push opcodes on the satisfying path
  TooManyStackItems,  // above 100 witness items
  Malleable,          // some satisfaction can be changed by a third party
  MixedTimelocks,     // one branch needs both a height and a time lock
  RepeatedKey,        // the same key appears twice
  NoSignature,        // some spending path needs no signature
};
std::string_view sanity_issue_text(SanityIssue issue);

// Tells whether two key indexes stand for the same key.
using SameKey = std::function<bool(std::uint32_t a, std::uint32_t b)>;

// The check a spendable P2WSH Miniscript must pass: valid top-level type B, within the
// resource limits, non-malleable, no height/time mix, no repeated key, a signature on every path.
std::optional<SanityIssue> check_sanity(const Node& node, const SameKey& same_key);

}  // namespace tarnovell::btc::miniscript
