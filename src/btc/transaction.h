// Transactions: the BIP-144 serialisation with and without witness data, txid and wtxid,
// weight and virtual size, and strict parsing of untrusted bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "btc/bytes.h"
#include "btc/error.h"
#include "btc/hash.h"
#include "btc/script.h"

namespace tarnovell::btc {

// A transaction id in internal byte order (the order hashed and serialised); its text form is
// the byte-reversed hex that explorers show.
struct Txid {
  Hash256 bytes{};
  std::string to_hex() const;
  // The same 64 digits into `out`, for a writer that keeps its own storage.
  void write_hex(char* out) const;
  // 64 hex digits in display order.
  static std::optional<Txid> from_hex(std::string_view hex);
  friend bool operator==(const Txid&, const Txid&) = default;
  friend auto operator<=>(const Txid&, const Txid&) = default;
};

struct OutPoint {
  Txid txid;
  std::uint32_t vout = 0;
  friend bool operator==(const OutPoint&, const OutPoint&) = default;
  friend auto operator<=>(const OutPoint&, const OutPoint&) = default;
};

struct TxIn {
  OutPoint prevout;
  Script script_sig;
  std::uint32_t sequence = 0xffffffff;
  // The witness stack; empty for an input without witness.
  std::vector<Bytes> witness;
  friend bool operator==(const TxIn&, const TxIn&) = default;
};

struct TxOut {
  std::uint64_t value = 0;  // satoshis
  Script script_pubkey;
  friend bool operator==(const TxOut&, const TxOut&) = default;
};

struct Transaction {
  std::uint32_t version = 2;
  std::vector<TxIn> inputs;
  std::vector<TxOut> outputs;
  std::uint32_t lock_time = 0;
  friend bool operator==(const Transaction&, const Transaction&) = default;
};

inline constexpr std::uint64_t kMaxMoney = 21'000'000ULL * 100'000'000ULL;
// No valid transaction is larger than a block's 4,000,000 weight units allow.
inline constexpr std::size_t kMaxTransactionSize = 4'000'000;

bool has_witness(const Transaction& tx);
// With witness data in the BIP-144 form when some input has any, otherwise the legacy form.
Bytes serialize(const Transaction& tx);
// The legacy form, never with witness data (what txids and PSBTs use).
Bytes serialize_without_witness(const Transaction& tx);
void serialize_output(Bytes& out, const TxOut& o);

Txid txid(const Transaction& tx);
// Txids one after another from one hashing context and buffer: for many transactions far
// cheaper than txid(), which sets both up for each.
class TxidHasher {
 public:
  Txid operator()(const Transaction& tx);

 private:
  Sha256 sha_;
  Bytes buffer_;
};
// The witness txid; equals txid for a transaction without witness.
Txid wtxid(const Transaction& tx);
// 3 × size without witness + full size (BIP-141).
std::size_t weight(const Transaction& tx);
// Weight / 4, rounded up.
std::size_t vsize(const Transaction& tx);

struct ParseOptions {
  // Accept the BIP-144 witness form. Off for contexts that require the legacy form (PSBT).
  bool allow_witness = true;
};

// Parses one whole transaction. Refuses: more than kMaxTransactionSize bytes, truncated data,
// trailing bytes, non-canonical compact sizes, counts the remaining data cannot hold, a witness
// flag other than 1, a witness marker with all witnesses empty, and output values above
// 21 million BTC. Memory use is bounded by a small multiple of the input size.
BtcResult<Transaction> parse_transaction(ByteSpan bytes, ParseOptions options = {});
BtcResult<Transaction> parse_transaction_hex(std::string_view hex, ParseOptions options = {});

}  // namespace tarnovell::btc

// Txids are uniform hashes already: their first eight bytes make a good table hash.
template <>
struct std::hash<tarnovell::btc::Txid> {
  std::size_t operator()(const tarnovell::btc::Txid& t) const noexcept {
    std::size_t h = 0;
    for (int i = 0; i < 8; ++i) h = h << 8 | t.bytes[static_cast<std::size_t>(i)];
    return h;
  }
};

template <>
struct std::hash<tarnovell::btc::OutPoint> {
  std::size_t operator()(const tarnovell::btc::OutPoint& o) const noexcept {
    return std::hash<tarnovell::btc::Txid>()(o.txid) ^
           (std::size_t{o.vout} * 0x9e3779b97f4a7c15ULL);
  }
};
