#include "net/server_address.h"

#include <charconv>
#include <optional>

#include "base/messages.h"
#include "base/utf8.h"

namespace tarnovell::net {
namespace {

bool starts_with(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}
bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// The text after the first "://" up to the next "://", cut at the first '/', '?', '#' or '\'.
std::optional<std::string_view> authority(std::string_view url) {
  auto p = url.find("://");
  if (p == std::string_view::npos) return std::nullopt;
  std::string_view rest = url.substr(p + 3);
  rest = rest.substr(0, rest.find("://"));
  return rest.substr(0, rest.find_first_of("/?#\\"));
}

std::optional<std::uint32_t> parse_decimal(std::string_view s, std::uint32_t max) {
  if (s.empty()) return std::nullopt;
  std::uint32_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size() || v > max) return std::nullopt;
  return v;
}

bool is_host_chars(std::string_view h) {
  if (h.empty()) return false;
  for (char c : h)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
          c == '-'))
      return false;
  return true;
}

bool has_space(std::string_view s) {
  auto cps = utf8_decode(s);
  if (!cps) return true;  // undecodable text is never a valid URL
  for (char32_t c : *cps)
    if (is_unicode_space(c)) return true;
  return false;
}

std::optional<std::array<std::uint32_t, 4>> ipv4(std::string_view h) {
  std::array<std::uint32_t, 4> parts{};
  for (int i = 0; i < 4; ++i) {
    auto dot = h.find('.');
    std::string_view part = i < 3 ? h.substr(0, dot) : h;
    if (i < 3 && dot == std::string_view::npos) return std::nullopt;
    if (part.empty() || part.size() > 3) return std::nullopt;
    for (char c : part)
      if (c < '0' || c > '9') return std::nullopt;
    auto v = parse_decimal(part, 255);
    if (!v) return std::nullopt;
    parts[static_cast<std::size_t>(i)] = *v;
    if (i < 3) h = h.substr(dot + 1);
  }
  return parts;
}

}  // namespace

bool is_electrum_url(std::string_view url) {
  std::string l = ascii_lower(trim_unicode_space(url));
  return l.size() >= 6 && (starts_with(l, "ssl://") || starts_with(l, "tcp://"));
}

std::string url_host(std::string_view url) {
  auto a = authority(url);
  if (!a) return {};
  std::string_view h = *a;
  if (auto at = h.rfind('@'); at != std::string_view::npos) h = h.substr(at + 1);
  if (!h.empty() && h.front() == '[') {
    auto close = h.find(']');
    h = close == std::string_view::npos ? h : h.substr(0, close + 1);
  } else {
    h = h.substr(0, h.find(':'));
  }
  return ascii_lower(h);
}

std::uint16_t url_port(std::string_view url) {
  if (auto a = authority(url)) {
    std::string_view piece = *a;
    if (auto br = piece.rfind(']'); br != std::string_view::npos) piece = piece.substr(br + 1);
    if (auto colon = piece.rfind(':'); colon != std::string_view::npos) {
      if (auto v = parse_decimal(piece.substr(colon + 1), 65535))
        return static_cast<std::uint16_t>(*v);
    }
  }
  return starts_with(url, "http://") ? 80 : 443;
}

std::string server_key(std::string_view url) {
  return url_host(url) + ":" + std::to_string(url_port(url));
}

bool is_local_host(std::string_view host) {
  if (host == "localhost" || host == "127.0.0.1" || host == "[::1]") return true;
  if (ends_with(host, ".local")) return true;
  auto ip = ipv4(host);
  if (!ip) return false;
  auto [a, b, c, d] = *ip;
  (void)c, (void)d;
  return a == 10 || a == 127 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168) ||
         (a == 169 && b == 254);
}

Result<std::string> validate_server_url(std::string_view url) {
  std::string s = trim_unicode_space(url);
  while (!s.empty() && s.back() == '/') s.pop_back();
  const std::string l = ascii_lower(s);

  if (is_electrum_url(l)) {
    auto electrum_fail = fail_message(msg::ServerElectrum);
    std::string_view after = std::string_view(l).substr(6);
    if (has_space(after) || after.find_first_of("#/?@\\") != std::string_view::npos)
      return electrum_fail;
    auto colon = after.rfind(':');
    if (colon == std::string_view::npos) return electrum_fail;
    auto port = parse_decimal(after.substr(colon + 1), 65535);
    if (!port || *port == 0) return electrum_fail;
    std::string host = url_host(l);
    if (!is_host_chars(host)) return electrum_fail;
    if (starts_with(l, "tcp://") && !is_local_host(host) && !ends_with(host, ".onion"))
      return electrum_fail;
    return s;
  }

  auto esplora_fail = fail_message(msg::ServerEsplora);
  if (has_space(s) || s.find_first_of("#?@\\") != std::string::npos) return esplora_fail;
  std::string host = url_host(l);
  if (host != "[::1]" && !is_host_chars(host)) return esplora_fail;
  if (starts_with(l, "https://")) return s;
  if (starts_with(l, "http://") &&
      (host == "localhost" || host == "127.0.0.1" || host == "[::1]" || ends_with(host, ".onion")))
    return s;
  return esplora_fail;
}

std::string server_url(const std::optional<std::string>& server, bool tor, btc::Network network) {
  if (server) return *server;
  std::string_view path;
  switch (network) {
    case btc::Network::Bitcoin:
      path = "/api";
      break;
    case btc::Network::Testnet4:
      path = "/testnet4/api";
      break;
    case btc::Network::Signet:
      path = "/signet/api";
      break;
    case btc::Network::Testnet:
    case btc::Network::Regtest:
      return std::string(kLocalEsploraUrl);
  }
  std::string base = tor ? "http://" + std::string(kDefaultEsploraOnionHost)
                                  : "https://" + std::string(kDefaultEsploraHost);
  return base + std::string(path);
}

}  // namespace tarnovell::net
