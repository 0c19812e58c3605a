// The two keychains of a wallet (external for receiving, internal for change), their revealed
// indexes, a look-ahead of derived scripts past the last revealed index, and the script index
// that tells for an output script which keychain and derivation index made it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "btc/psbt.h"
#include "btc/script.h"
#include "btc/transaction.h"
#include "engine/changeset.h"
#include "engine/error.h"
#include "engine/hashing.h"

namespace tarnovell::engine {

enum class Keychain : std::uint8_t { External = 0, Internal = 1 };

// The output script a descriptor gives at a (non-hardened) derivation index.
using ScriptDeriver = std::function<EngineResult<btc::Script>(std::uint32_t index)>;

// Adds what signers need to know about the wallet's own input or output at an index
// (derivation records, witness and redeem scripts).
using InputDescriber =
    std::function<EngineResult<void>(btc::PsbtInput& input, std::uint32_t index)>;
using OutputDescriber =
    std::function<EngineResult<void>(btc::PsbtOutput& output, std::uint32_t index)>;

struct KeychainDescriptor {
  std::string text;  // the descriptor with its checksum, as stored
  ScriptDeriver derive;
  // The weight of one of its inputs once signed, at its largest satisfaction.
  std::uint32_t max_input_weight = 0;
  InputDescriber describe_input;    // may be empty
  OutputDescriber describe_output;  // may be empty
};

// The engine's identifier of a descriptor: SHA-256 of its text, as lower-case hex.
DescriptorId descriptor_id(std::string_view descriptor_text);

inline constexpr std::uint32_t kDefaultLookahead = 25;
// Derivation indexes are non-hardened: 0 .. 2^31 - 1.
inline constexpr std::uint32_t kMaxDerivationIndex = 0x7fffffff;

struct Derivation {
  Keychain keychain;
  std::uint32_t index;
  friend bool operator==(const Derivation&, const Derivation&) = default;
};

class KeychainIndex {
 public:
  // Sets up both keychains. `stored` (from the store) gives revealed indexes and cached
  // scripts; scripts derived here are added to `changes`. Fails when a descriptor cannot
  // derive or both keychains are the same descriptor.
  static EngineResult<KeychainIndex> create(KeychainDescriptor external,
                                            KeychainDescriptor internal, std::uint32_t lookahead,
                                            const KeychainChangeSet& stored,
                                            KeychainChangeSet& changes);

  const std::string& descriptor_text(Keychain k) const { return chain(k).desc.text; }
  const KeychainDescriptor& descriptor(Keychain k) const { return chain(k).desc; }
  const DescriptorId& id(Keychain k) const { return chain(k).id; }

  std::optional<Derivation> index_of(const btc::Script& script) const;
  std::optional<std::uint32_t> last_revealed(Keychain k) const { return chain(k).last_revealed; }
  // The script at an index, derived when not yet known (without revealing it).
  EngineResult<btc::Script> script_at(Keychain k, std::uint32_t index, KeychainChangeSet& changes);

  // Reveals the next index and extends the look-ahead.
  EngineResult<std::pair<std::uint32_t, btc::Script>> reveal_next(Keychain k,
                                                                  KeychainChangeSet& changes);
  // Reveals every index up to `index` (no-op when already revealed).
  EngineResult<void> reveal_to(Keychain k, std::uint32_t index, KeychainChangeSet& changes);
  // The lowest revealed index that is not used, else the next one revealed.
  EngineResult<std::pair<std::uint32_t, btc::Script>> next_unused(Keychain k,
                                                                  KeychainChangeSet& changes);

  bool is_used(Keychain k, std::uint32_t index) const;
  // Marks an index used (reserved); false when it already was.
  bool mark_used(Keychain k, std::uint32_t index);
  // Clears a mark; false when it was not marked. Whether that is allowed is the caller's
  // question (the wallet refuses it for an index an output already paid).
  bool unmark_used(Keychain k, std::uint32_t index);

  // Marks the indexes the transaction's outputs pay to as used and reveals up to them; an
  // output matching a look-ahead script thus moves the revealed index on.
  EngineResult<void> index_tx(const btc::Transaction& tx, KeychainChangeSet& changes);

  // Every script derived so far (revealed and look-ahead) of a keychain, by index.
  const std::map<std::uint32_t, btc::Script>& scripts(Keychain k) const { return chain(k).spks; }
  // Scripts derived on both keychains; with more, more outputs may be the wallet's.
  std::size_t derived_count() const {
    return scripts(Keychain::External).size() + scripts(Keychain::Internal).size();
  }

 private:
  struct Chain {
    KeychainDescriptor desc;
    DescriptorId id;
    std::optional<std::uint32_t> last_revealed;
    std::map<std::uint32_t, btc::Script> spks;
    std::set<std::uint32_t> used;
  };
  Chain& chain(Keychain k) { return chains_[static_cast<int>(k)]; }
  const Chain& chain(Keychain k) const { return chains_[static_cast<int>(k)]; }
  // Derives (or takes from the cache) every script up to last revealed + look-ahead.
  EngineResult<void> fill(Keychain k, KeychainChangeSet& changes);

  Chain chains_[2];
  std::uint32_t lookahead_ = kDefaultLookahead;
  std::unordered_map<btc::Script, Derivation, ScriptHash> by_script_;
};

}  // namespace tarnovell::engine
