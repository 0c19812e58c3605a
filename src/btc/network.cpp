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

NetworkKind network_kind(Network n) {
  return n == Network::Bitcoin ? NetworkKind::Main : NetworkKind::Test;
}

AddressParams address_params(Network n) {
  switch (n) {
    case Network::Bitcoin:
      return {0x00, 0x05, 0x80, "bc"};
    case Network::Regtest:
      return {0x6f, 0xc4, 0xef, "bcrt"};
    case Network::Testnet:
    case Network::Testnet4:
    case Network::Signet:
      break;
  }
  return {0x6f, 0xc4, 0xef, "tb"};
}

std::uint32_t xpub_version(NetworkKind k) {
  return k == NetworkKind::Main ? kXpubVersion : kTpubVersion;
}

std::uint32_t xprv_version(NetworkKind k) {
  return k == NetworkKind::Main ? kXprvVersion : kTprvVersion;
}

}  // namespace tarnovell::btc
