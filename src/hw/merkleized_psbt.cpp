#include "hw/merkleized_psbt.h"

#include "btc/psbt_keys.h"
#include "btc/serialize.h"
#include "hw/merkle.h"

namespace tarnovell::hw {
namespace {

btc::Bytes le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

btc::Bytes le64(std::uint64_t v) {
  btc::Bytes b;
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return b;
}

btc::Bytes compact(std::uint64_t n) {
  btc::Bytes b;
  btc::write_compact_size(b, n);
  return b;
}

std::optional<PsbtMap> read_map(btc::Reader& r) {
  PsbtMap m;
  for (;;) {
    auto key = r.var_bytes();
    if (!key) return std::nullopt;
    if (key->empty()) return m;
    auto value = r.var_bytes();
    if (!value) return std::nullopt;
    m[std::move(*key)] = std::move(*value);
  }
}

}  // namespace

std::optional<PsbtV2Maps> psbt_v2_maps(const btc::Psbt& psbt) {
  const btc::Bytes raw = btc::serialize_psbt(psbt);
  btc::Reader r(raw);
  if (!r.bytes(5)) return std::nullopt;  // "psbt" 0xff
  PsbtV2Maps maps;
  auto global = read_map(r);
  if (!global) return std::nullopt;
  maps.global = std::move(*global);
  const btc::Transaction& tx = psbt.tx;
  for (std::size_t i = 0; i < tx.inputs.size(); ++i) {
    auto m = read_map(r);
    if (!m) return std::nullopt;
    const btc::TxIn& in = tx.inputs[i];
    (*m)[{btc::kInPreviousTxid}] =
        btc::Bytes(in.prevout.txid.bytes.begin(), in.prevout.txid.bytes.end());
    (*m)[{btc::kInOutputIndex}] = le32(in.prevout.vout);
    (*m)[{btc::kInSequence}] = le32(in.sequence);
    maps.inputs.push_back(std::move(*m));
  }
  for (const btc::TxOut& out : tx.outputs) {
    auto m = read_map(r);
    if (!m) return std::nullopt;
    (*m)[{btc::kOutAmount}] = le64(out.value);
    (*m)[{btc::kOutScript}] = out.script_pubkey.bytes;
    maps.outputs.push_back(std::move(*m));
  }
  maps.global.erase({btc::kGlobalUnsignedTx});
  maps.global[{btc::kGlobalTxVersion}] = le32(tx.version);
  maps.global[{btc::kGlobalFallbackLocktime}] = le32(tx.lock_time);
  maps.global[{btc::kGlobalInputCount}] = compact(tx.inputs.size());
  maps.global[{btc::kGlobalOutputCount}] = compact(tx.outputs.size());
  maps.global[{btc::kGlobalVersion}] = le32(2);
  return maps;
}

btc::Bytes map_commitment(const PsbtMap& map) {
  std::vector<btc::Hash256> keys, values;
  for (const auto& [k, v] : map) {
    keys.push_back(merkle_leaf_hash(k));
    values.push_back(merkle_leaf_hash(v));
  }
  btc::Bytes out = compact(map.size());
  btc::append(out, merkle_root(keys));
  btc::append(out, merkle_root(values));
  return out;
}

}  // namespace tarnovell::hw
