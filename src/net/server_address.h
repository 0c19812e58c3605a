// Chain-server URLs: telling Electrum from Esplora, checking a URL before it is stored, taking it
// apart into host and port, and the default server per network. Pure text functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/app_error.h"
#include "btc/network.h"

namespace tarnovell::net {

// Build constants: the default public Esplora endpoint and its onion service.
inline constexpr std::string_view kDefaultEsploraHost = "mempool.space";
inline constexpr std::string_view kDefaultEsploraOnionHost =
    "mempoolhqx4isw62xs7abwphsq7ldayuidyx2v2oethdhhj6mlo2r6ad.onion";
inline constexpr std::string_view kLocalEsploraUrl = "http://127.0.0.1:3002";

// The URL trimmed of surrounding white space and trailing '/', letter case as typed; or a
// Message with the Electrum or the Esplora rule text.
Result<std::string> validate_server_url(std::string_view url);

// "ssl://" or "tcp://" (any case, after trimming): anything else is an Esplora API.
bool is_electrum_url(std::string_view url);

// The host in ASCII lower case (IPv6 literals keep their brackets); empty when none.
std::string url_host(std::string_view url);
// The explicit port, else 80 for "http://" and 443 otherwise.
std::uint16_t url_port(std::string_view url);
// url_host + ":" + url_port: names a server in the pins and the tunnel's allow-list.
std::string server_key(std::string_view url);

// Home network: localhost, *.local, loopback, private and link-local IPv4 literals.
bool is_local_host(std::string_view host);

// The configured server, else the default for the network and the Tor setting.
std::string server_url(const std::optional<std::string>& server, bool tor, btc::Network network);

}  // namespace tarnovell::net
