#include "btc/network.h"

namespace tarnovell::btc {

std::string_view network_name(Network n) {
  switch (n) {
    case Network::Bitcoin:
      return "bitcoin";
    case Network::Testnet:
      return "testnet";
    case Network::Testnet4:
      return "testnet4";
    case Network::Signet:
      return "signet";
    case Network::Regtest:
      return "regtest";
  }
  return "bitcoin";
}

std::optional<Network> parse_network(std::string_view name) {
  for (Network n : kAllNetworks)
    if (network_name(n) == name) return n;
  return std::nullopt;
}

std::uint32_t coin_type(Network n) {
  return n == Network::Bitcoin ? 0 : 1;
}

}  // namespace tarnovell::btc
