#include "btc/transaction.h"

#include <algorithm>

#include "base/hex.h"
#include "btc/hash.h"
#include "btc/serialize.h"

namespace tarnovell::btc {

std::string Txid::to_hex() const {
  std::string out(2 * bytes.size(), '0');
  write_hex(out.data());
  return out;
}

void Txid::write_hex(char* out) const {
  // Last byte first: the display order.
  static constexpr char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[bytes.size() - 1 - i];
    out[2 * i] = kDigits[b >> 4];
    out[2 * i + 1] = kDigits[b & 15];
  }
}

std::optional<Txid> Txid::from_hex(std::string_view hex) {
  Txid t;
  if (!hex_decode_to(hex, t.bytes)) return std::nullopt;
  std::reverse(t.bytes.begin(), t.bytes.end());
  return t;
}

bool has_witness(const Transaction& tx) {
  return std::any_of(tx.inputs.begin(), tx.inputs.end(),
                     [](const TxIn& in) { return !in.witness.empty(); });
}

void serialize_output(Bytes& out, const TxOut& o) {
  write_u64(out, o.value);
  write_var_bytes(out, o.script_pubkey.bytes);
}

static void serialize_into(Bytes& out, const Transaction& tx, bool witness) {
  // An upper bound of the size (lengths at their widest), so the buffer grows once.
  std::size_t size = 4 + 2 + 9 + 9 + 4;
  for (const TxIn& in : tx.inputs) {
    size += 40 + 9 + in.script_sig.bytes.size();
    if (witness) {
      size += 9;
      for (const auto& item : in.witness) size += 9 + item.size();
    }
  }
  for (const TxOut& o : tx.outputs) size += 8 + 9 + o.script_pubkey.bytes.size();
  out.clear();
  out.reserve(size);
  write_u32(out, tx.version);
  if (witness) {
    out.push_back(0x00);
    out.push_back(0x01);
  }
  write_compact_size(out, tx.inputs.size());
  for (const TxIn& in : tx.inputs) {
    append(out, in.prevout.txid.bytes);
    write_u32(out, in.prevout.vout);
    write_var_bytes(out, in.script_sig.bytes);
    write_u32(out, in.sequence);
  }
  write_compact_size(out, tx.outputs.size());
  for (const TxOut& o : tx.outputs) serialize_output(out, o);
  if (witness) {
    for (const TxIn& in : tx.inputs) {
      write_compact_size(out, in.witness.size());
      for (const Bytes& item : in.witness) write_var_bytes(out, item);
    }
  }
  write_u32(out, tx.lock_time);
}

static Bytes serialize_impl(const Transaction& tx, bool witness) {
  Bytes out;
  serialize_into(out, tx, witness);
  return out;
}

Bytes serialize(const Transaction& tx) {
  return serialize_impl(tx, has_witness(tx));
}

Bytes serialize_without_witness(const Transaction& tx) {
  return serialize_impl(tx, false);
}

Txid txid(const Transaction& tx) {
  return Txid{sha256d(serialize_without_witness(tx))};
}

Txid TxidHasher::operator()(const Transaction& tx) {
  serialize_into(buffer_, tx, false);
  Hash256 once = sha_.write(buffer_).finish();
  return Txid{sha_.write(once).finish()};
}

Txid wtxid(const Transaction& tx) {
  return Txid{sha256d(serialize(tx))};
}

// Counted rather than serialised: views weigh every transaction of a wallet.
std::size_t weight(const Transaction& tx) {
  std::size_t base =
      4 + compact_size_length(tx.inputs.size()) + compact_size_length(tx.outputs.size()) + 4;
  std::size_t witness = 0;
  for (const TxIn& in : tx.inputs) {
    base +=
        32 + 4 + compact_size_length(in.script_sig.bytes.size()) + in.script_sig.bytes.size() + 4;
    witness += compact_size_length(in.witness.size());
    for (const Bytes& item : in.witness) witness += compact_size_length(item.size()) + item.size();
  }
  for (const TxOut& o : tx.outputs)
    base += 8 + compact_size_length(o.script_pubkey.bytes.size()) + o.script_pubkey.bytes.size();
  // Marker, flag and the witnesses only when some input has one.
  const std::size_t total = has_witness(tx) ? base + 2 + witness : base;
  return base * 3 + total;
}

std::size_t vsize(const Transaction& tx) {
  return (weight(tx) + 3) / 4;
}

namespace {

// Smallest encodings, used to bound counts before anything is allocated.
constexpr std::size_t kMinInputSize = 32 + 4 + 1 + 4;
constexpr std::size_t kMinOutputSize = 8 + 1;

#define TRY(var, expr)                              \
  auto var##_r = (expr);                            \
  if (!var##_r) return unexpected(var##_r.error()); \
  auto var = std::move(*var##_r)

BtcResult<std::vector<TxIn>> read_inputs(Reader& r) {
  TRY(n, r.count(kMinInputSize));
  std::vector<TxIn> ins(n);
  for (TxIn& in : ins) {
    TRY(hash, r.bytes(32));
    std::copy(hash.begin(), hash.end(), in.prevout.txid.bytes.begin());
    TRY(vout, r.u32());
    in.prevout.vout = vout;
    TRY(script, r.var_bytes());
    in.script_sig.bytes = std::move(script);
    TRY(seq, r.u32());
    in.sequence = seq;
  }
  return ins;
}

BtcResult<std::vector<TxOut>> read_outputs(Reader& r) {
  TRY(n, r.count(kMinOutputSize));
  std::vector<TxOut> outs(n);
  for (TxOut& o : outs) {
    TRY(value, r.u64());
    if (value > kMaxMoney) return fail("output value above the money supply");
    o.value = value;
    TRY(script, r.var_bytes());
    o.script_pubkey.bytes = std::move(script);
  }
  return outs;
}

BtcResult<Transaction> read_transaction(Reader& r, ParseOptions options) {
  Transaction tx;
  TRY(version, r.u32());
  tx.version = version;
  TRY(ins, read_inputs(r));
  tx.inputs = std::move(ins);
  std::uint8_t flags = 0;
  if (tx.inputs.empty() && options.allow_witness) {
    // An empty input list is the BIP-144 marker; the next byte is the flag.
    TRY(f, r.u8());
    flags = f;
    if (flags != 0) {
      TRY(ins2, read_inputs(r));
      tx.inputs = std::move(ins2);
      TRY(outs, read_outputs(r));
      tx.outputs = std::move(outs);
    }
  } else {
    TRY(outs, read_outputs(r));
    tx.outputs = std::move(outs);
  }
  if (flags & 1) {
    flags ^= 1;
    for (TxIn& in : tx.inputs) {
      TRY(items, r.count(1));
      in.witness.resize(items);
      for (Bytes& item : in.witness) {
        TRY(b, r.var_bytes());
        item = std::move(b);
      }
    }
    if (!has_witness(tx)) return fail("witness marker without witness data");
  }
  if (flags) return fail("unknown transaction flag");
  TRY(lock, r.u32());
  tx.lock_time = lock;
  return tx;
}

#undef TRY

}  // namespace

BtcResult<Transaction> parse_transaction(ByteSpan bytes, ParseOptions options) {
  if (bytes.size() > kMaxTransactionSize) return fail("transaction larger than a block");
  Reader r(bytes);
  auto tx = read_transaction(r, options);
  if (!tx) return tx;
  if (!r.at_end()) return fail("trailing bytes after the transaction");
  return tx;
}

BtcResult<Transaction> parse_transaction_hex(std::string_view hex, ParseOptions options) {
  auto b = from_hex(hex);
  if (!b) return fail("transaction is not hexadecimal");
  return parse_transaction(*b, options);
}

}  // namespace tarnovell::btc
