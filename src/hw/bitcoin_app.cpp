#include "hw/bitcoin_app.h"

#include "btc/serialize.h"
#include "hw/client_commands.h"
#include "hw/merkle.h"

namespace tarnovell::hw {
namespace {

constexpr std::uint8_t kClaBitcoin = 0xe1;
constexpr std::uint8_t kClaFramework = 0xf8;
constexpr std::uint8_t kInsContinue = 0x01;
constexpr std::uint8_t kProtocolVersion = 1;

enum : std::uint8_t {
  kInsGetExtendedPubkey = 0x00,
  kInsGetWalletAddress = 0x03,
  kInsSignPsbt = 0x04,
  kInsGetMasterFingerprint = 0x05,
};

constexpr std::uint16_t kSwOk = 0x9000;
constexpr std::uint16_t kSwInterrupted = 0xe000;
constexpr std::uint16_t kSwDeny = 0x6985;
constexpr std::uint16_t kSwIncorrectData = 0x6a80;

// Answers for interrupted execution can go on as long as the device asks; a device that never
// stops asking is broken.
constexpr int kMaxRounds = 10'000;

DeviceResult<ApduAnswer> exchange(const ApduTransport& t, std::uint8_t cla, std::uint8_t ins,
                                  std::uint8_t p2, std::span<const std::uint8_t> data) {
  auto apdu = build_apdu(cla, ins, 0, p2, data);
  if (!apdu) return device_failure(DeviceFailure::Kind::Unsupported);
  auto raw = t.exchange(*apdu);
  if (!raw) return device_failure(DeviceFailure::Kind::Transport);
  auto answer = split_answer(*raw);
  if (!answer) return device_failure(DeviceFailure::Kind::Transport);
  return std::move(*answer);
}

// One request with its rounds of client commands; the data of the final 0x9000 answer.
DeviceResult<Bytes> request(const ApduTransport& t, std::uint8_t ins,
                            std::span<const std::uint8_t> data, ClientCommands& client) {
  auto a = exchange(t, kClaBitcoin, ins, kProtocolVersion, data);
  for (int round = 0; a && a->status == kSwInterrupted; ++round) {
    if (round == kMaxRounds) return device_failure(DeviceFailure::Kind::Transport);
    auto reply = client.answer(a->data);
    if (!reply) return device_failure(DeviceFailure::Kind::Transport);
    a = exchange(t, kClaFramework, kInsContinue, 0, *reply);
  }
  if (!a) return unexpected(a.error());
  if (a->status == kSwDeny) return device_failure(DeviceFailure::Kind::Refused);
  if (a->status != kSwOk) return device_failure(DeviceFailure::Kind::Status, a->status);
  return std::move(a->data);
}

void put32(Bytes& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

bool printable_ascii(std::span<const std::uint8_t> data) {
  for (auto c : data) {
    if (c < 0x21 || c > 0x7e) return false;
  }
  return true;
}

}  // namespace

DeviceResult<std::uint32_t> read_fingerprint_answer(std::span<const std::uint8_t> d) {
  if (d.size() != 4) return device_failure(DeviceFailure::Kind::Transport);
  return (std::uint32_t{d[0]} << 24) | (std::uint32_t{d[1]} << 16) | (std::uint32_t{d[2]} << 8) |
         d[3];
}

DeviceResult<btc::ExtendedPublicKey> read_xpub_answer(std::span<const std::uint8_t> d) {
  if (d.empty() || d.size() > 120 || !printable_ascii(d)) {
    return device_failure(DeviceFailure::Kind::Transport);
  }
  auto key = btc::parse_xpub(std::string(d.begin(), d.end()));
  if (!key) return device_failure(DeviceFailure::Kind::Transport);
  return std::move(*key);
}

DeviceResult<std::string> read_address_answer(std::span<const std::uint8_t> d) {
  if (d.empty() || d.size() > 100 || !printable_ascii(d)) {
    return device_failure(DeviceFailure::Kind::Transport);
  }
  return std::string(d.begin(), d.end());
}

DeviceResult<std::uint32_t> get_master_fingerprint(const ApduTransport& t) {
  ClientCommands client;
  auto d = request(t, kInsGetMasterFingerprint, {}, client);
  if (!d) return unexpected(d.error());
  return read_fingerprint_answer(*d);
}

DeviceResult<btc::ExtendedPublicKey> get_extended_pubkey(const ApduTransport& t,
                                                         const btc::DerivationPath& path,
                                                         bool display) {
  if (path.size() > 8) return device_failure(DeviceFailure::Kind::Unsupported);
  Bytes data{static_cast<std::uint8_t>(display ? 1 : 0), static_cast<std::uint8_t>(path.size())};
  for (auto step : path) put32(data, step);
  ClientCommands client;
  auto d = request(t, kInsGetExtendedPubkey, data, client);
  // The app refuses a key of another network's coin type as incorrect data: what the wallet
  // asks for is always a path of its own network.
  if (!d && d.error().kind == DeviceFailure::Kind::Status && d.error().status == kSwIncorrectData)
    return device_failure(DeviceFailure::Kind::OtherNetwork);
  if (!d) return unexpected(d.error());
  return read_xpub_answer(*d);
}

DeviceResult<std::string> get_wallet_address(const ApduTransport& t, const WalletPolicy& policy,
                                             bool change, std::uint32_t index, bool display) {
  ClientCommands client;
  client.add_policy(policy);
  Bytes data{static_cast<std::uint8_t>(display ? 1 : 0)};
  btc::append(data, policy_id(policy));
  data.insert(data.end(), 32, 0);  // no HMAC: a default policy
  data.push_back(change ? 1 : 0);
  put32(data, index);
  auto d = request(t, kInsGetWalletAddress, data, client);
  if (!d) return unexpected(d.error());
  return read_address_answer(*d);
}

DeviceResult<DeviceSignature> read_yielded_signature(std::span<const std::uint8_t> data) {
  btc::Reader r(data);
  auto index = r.compact_size();
  if (!index || *index > 0xffff) return device_failure(DeviceFailure::Kind::NotSigned);
  auto len = r.u8();
  if (!len || *len != 33) return device_failure(DeviceFailure::Kind::NotSigned);
  auto pubkey = r.bytes(*len);
  // DER signatures of 8 to 72 bytes and the sighash byte.
  if (!pubkey || r.remaining() < 9 || r.remaining() > 73) {
    return device_failure(DeviceFailure::Kind::NotSigned);
  }
  auto sig = r.bytes(r.remaining());
  return DeviceSignature{static_cast<std::uint32_t>(*index), Bytes(pubkey->begin(), pubkey->end()),
                         Bytes(sig->begin(), sig->end())};
}

DeviceResult<std::vector<DeviceSignature>> sign_psbt(const ApduTransport& t,
                                                     const WalletPolicy& policy,
                                                     const PsbtV2Maps& psbt) {
  ClientCommands client;
  client.add_policy(policy);
  auto add_map = [&](const PsbtMap& m) {
    std::vector<Bytes> keys, values;
    for (const auto& [k, v] : m) {
      keys.push_back(k);
      values.push_back(v);
    }
    client.add_list(keys);
    client.add_list(values);
  };
  add_map(psbt.global);
  auto commitments = [&](const std::vector<PsbtMap>& maps) {
    std::vector<Bytes> out;
    std::vector<btc::Hash256> leaves;
    for (const auto& m : maps) {
      add_map(m);
      out.push_back(map_commitment(m));
      leaves.push_back(merkle_leaf_hash(out.back()));
    }
    client.add_list(out);
    return merkle_root(leaves);
  };
  Bytes data = map_commitment(psbt.global);
  btc::write_compact_size(data, psbt.inputs.size());
  btc::append(data, commitments(psbt.inputs));
  btc::write_compact_size(data, psbt.outputs.size());
  btc::append(data, commitments(psbt.outputs));
  btc::append(data, policy_id(policy));
  data.insert(data.end(), 32, 0);
  auto d = request(t, kInsSignPsbt, data, client);
  if (!d) return unexpected(d.error());
  std::vector<DeviceSignature> out;
  for (const auto& y : client.yielded()) {
    auto sig = read_yielded_signature(y);
    if (!sig) return unexpected(sig.error());
    out.push_back(std::move(*sig));
  }
  return out;
}

}  // namespace tarnovell::hw
