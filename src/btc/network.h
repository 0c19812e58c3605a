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

}  // namespace tarnovell::btc
