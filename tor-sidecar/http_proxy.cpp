#include "http_proxy.h"

#include <chrono>
#include <memory>

#include "connect_head.h"
#include "relay.h"
#include "socket_io.h"

namespace tarnovell::tor {

namespace {

constexpr std::string_view kReply407 = "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n";
constexpr std::string_view kReply502 = "HTTP/1.1 502 Bad Gateway\r\n\r\n";
constexpr std::string_view kReply200 = "HTTP/1.1 200 Connection established\r\n\r\n";

}  // namespace

void http_connect_session(int client, TorClient& tor, const std::string& credential,
                          Admission& admission) {
  auto reader = std::make_unique<HeadReader>();
  reader->source = [fd = client, deadline = deadline_in(std::chrono::seconds(10))](
                       char* buf, std::size_t n) { return read_some(fd, buf, n, deadline); };
  auto target = read_connect_head(*reader, credential);
  if (!target) {
    write_all(client, kReply407);
    return;
  }
  if (!admission.authenticated()) return;
  auto stream = tor_connect(tor, target->host, target->port);
  if (!stream) {
    write_all(client, kReply502);
    return;
  }
  // Bytes read along with the head stay behind in the reader; only later ones are relayed.
  reader.reset();
  if (!write_all(client, kReply200)) return;
  relay(client, stream->get());
}

}  // namespace tarnovell::tor
