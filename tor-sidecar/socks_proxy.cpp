#include "socks_proxy.h"

#include <chrono>

#include "relay.h"
#include "socket_io.h"
#include "socks_handshake.h"

namespace tarnovell::tor {

namespace {

using namespace std::string_view_literals;

constexpr auto kUnreachable = "\x05\x04\x00\x01\x00\x00\x00\x00\x00\x00"sv;
constexpr auto kSucceeded = "\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00"sv;

// The handshake up to the connect request; false when the connection is to be closed.
bool handshake(int fd, SocksHandshake& hs, Admission& admission, const Deadline& deadline) {
  std::string field, reply;
  for (;;) {
    field.assign(hs.need(), '\0');
    if (!read_exact(fd, field.data(), field.size(), deadline)) return false;
    auto step = hs.feed(field, reply);
    if (step == SocksHandshake::Step::Done) return true;
    if (step == SocksHandshake::Step::Close) {
      if (!reply.empty()) write_all(fd, reply);
      return false;
    }
    if (step == SocksHandshake::Step::Authenticated && !admission.authenticated()) return false;
    if (!write_all(fd, reply)) return false;
  }
}

}  // namespace

void socks_session(int client, TorClient& tor, const std::string& password, Admission& admission) {
  SocksHandshake hs(password);
  if (!handshake(client, hs, admission, deadline_in(std::chrono::seconds(10)))) return;
  const SocksRequest& request = hs.request();
  auto stream = tor_connect(tor, request.host, request.port);
  if (!stream) {
    write_all(client, kUnreachable);
    return;
  }
  if (!write_all(client, kSucceeded)) return;
  relay(client, stream->get());
}

}  // namespace tarnovell::tor
