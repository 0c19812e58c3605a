// The per-run proxy credential and its constant-time comparison.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarnovell::tor {

// The user name both proxies expect.
inline constexpr std::string_view kProxyUser = "tarnovell";

// 32 lowercase hex digits from 16 bytes of /dev/urandom. Aborts when the device cannot be read:
// a sidecar without a secret credential must not serve.
std::string make_proxy_password();

// Lowercase hex, two digits per byte, in byte order.
std::string hex_lower(std::span<const std::uint8_t> bytes);

// RFC 4648 Base64, standard alphabet, with padding.
std::string base64_encode(std::string_view data);

// "Basic " + Base64("tarnovell:" + password): the value the HTTP proxy expects.
std::string http_credential(std::string_view password);

// Equal lengths and bytes, compared in time that depends only on the length.
bool ct_eq(std::string_view a, std::string_view b);

}  // namespace tarnovell::tor
