// A client's SOCKS5 handshake (RFC 1928, with the user name and password of RFC 1929 as the only
// method and CONNECT as the only command) as a state machine without I/O: the session reads
// exactly need() bytes, feeds them and writes the reply it gets, so nothing is read ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnovell::tor {

struct SocksRequest {
  std::string host;  // dotted IPv4, RFC 5952 IPv6 or the name as sent (UTF-8)
  std::uint16_t port = 0;
};

class SocksHandshake {
 public:
  enum class Step {
    More,           // write the reply, then read need() bytes and feed them
    Authenticated,  // the credential is right; otherwise as More
    Close,          // write the reply, if any, and close
    Done,           // the connect request is complete: request()
  };

  // password: the run's proxy password; the user name is the fixed product word.
  explicit SocksHandshake(std::string_view password);

  // How many bytes the next feed takes; never 0 while the handshake goes on.
  std::size_t need() const { return need_; }
  // Takes exactly need() bytes. reply is replaced by the bytes to write before the next read.
  Step feed(std::string_view bytes, std::string& reply);

  const SocksRequest& request() const { return request_; }

 private:
  enum class Stage {
    Greeting,
    Methods,
    AuthHead,
    User,
    PassLen,
    Pass,
    Request,
    Ipv4,
    NameLen,
    Name,
    Ipv6,
    Port,
    Over
  };
  Step take(std::string_view bytes, std::string& reply);
  void expect(Stage stage, std::size_t n) {
    stage_ = stage;
    need_ = n;
  }

  std::string_view password_;
  Stage stage_ = Stage::Greeting;
  std::size_t need_ = 2;
  std::uint8_t auth_version_ = 0;
  std::string user_;
  SocksRequest request_;
};

}  // namespace tarnovell::tor
