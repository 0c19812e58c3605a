// The five networks, in the order the wallet lists them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnovell::btc {

enum class Network { Bitcoin, Testnet, Testnet4, Signet, Regtest };

inline constexpr std::array<Network, 5> kAllNetworks = {
    Network::Bitcoin, Network::Testnet, Network::Testnet4, Network::Signet, Network::Regtest};

// "bitcoin", "testnet", "testnet4", "signet", "regtest": the names used in file names and tags.
std::string_view network_name(Network n);
// The network of an exact lower-case name.
std::optional<Network> parse_network(std::string_view name);
// BIP-44 coin type of key paths: 0 on bitcoin, 1 everywhere else.
std::uint32_t coin_type(Network n);

// Main on bitcoin, Test on every other network: what BIP-32 versions and Base58 prefixes tell.
enum class NetworkKind { Main, Test };
NetworkKind network_kind(Network n);

// Base58Check version bytes of addresses and WIF keys, and the Bech32 human-readable part.
struct AddressParams {
  std::uint8_t p2pkh;
  std::uint8_t p2sh;
  std::uint8_t wif;
  std::string_view hrp;  // "bc", "tb" or "bcrt"
};
AddressParams address_params(Network n);

// The four-byte BIP-32 version prefixes of extended keys.
inline constexpr std::uint32_t kXpubVersion = 0x0488B21E;
inline constexpr std::uint32_t kXprvVersion = 0x0488ADE4;
inline constexpr std::uint32_t kTpubVersion = 0x043587CF;
inline constexpr std::uint32_t kTprvVersion = 0x04358394;

// xpub/xprv on Main, tpub/tprv on Test.
std::uint32_t xpub_version(NetworkKind k);
std::uint32_t xprv_version(NetworkKind k);

}  // namespace tarnovell::btc
