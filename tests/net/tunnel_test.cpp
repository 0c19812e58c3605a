// The loopback tunnel: its answers to good and bad heads, the allow-list, and relaying.
#include "net/tunnel.h"

#include <gtest/gtest.h>

#include "scripted_server.h"

namespace tarnovell::net {
namespace {

// Sends a head to the tunnel and reads what comes back until it closes.
std::string ask(std::uint16_t port, const std::string& head) {
  auto s = connect_endpoint({"127.0.0.1", port}, Millis(2'000),
                            std::chrono::steady_clock::now() + Millis(2'000));
  EXPECT_TRUE(s);
  if (!s) return {};
  const auto deadline = std::chrono::steady_clock::now() + Millis(5'000);
  EXPECT_TRUE((*s)->write_all(head, deadline));
  std::string out;
  std::uint8_t buf[4096];
  for (;;) {
    auto r = (*s)->read_some(buf, deadline);
    if (!r || *r == 0) break;
    out.append(reinterpret_cast<const char*>(buf), *r);
  }
  return out;
}

TEST(Tunnel, HeadsAreParsedStrictly) {
  EXPECT_EQ(parse_tunnel_head("CONNECT Example.COM:443 HTTP/1.1\r\n\r\n"), "example.com:443");
  EXPECT_EQ(parse_tunnel_head("CONNECT host:0 HTTP/1.1\r\n\r\n"), "host:0");
  for (const char* bad : {"connect host:443 HTTP/1.1\r\n\r\n", "CONNECT\r\n\r\n",
                          "CONNECT host HTTP/1.1\r\n\r\n", "CONNECT host:70000 HTTP/1.1\r\n\r\n",
                          "CONNECT host:x HTTP/1.1\r\n\r\n", "GET / HTTP/1.1\r\n\r\n"})
    EXPECT_FALSE(parse_tunnel_head(bad)) << bad;
}

TEST(Tunnel, RelaysOnlyToAllowedTargets) {
  auto port = start_tunnel();
  ASSERT_TRUE(port);
  EXPECT_EQ(start_tunnel(), port) << "started once";
  testing::ScriptedServer target({"hello from the server"});
  const std::string key = "127.0.0.1:" + std::to_string(target.port());

  EXPECT_EQ(ask(*port, "CONNECT " + key + " HTTP/1.1\r\n\r\n"), "HTTP/1.1 403 Forbidden\r\n\r\n");
  allow_tunnel_target(key);
  EXPECT_EQ(ask(*port, "CONNECT " + key + " HTTP/1.1\r\nHost: x\r\n\r\nping\r\n\r\n"),
            "HTTP/1.1 200 OK\r\n\r\nhello from the server");
  EXPECT_EQ(target.requests().at(0), "ping\r\n\r\n");

  allow_tunnel_target("127.0.0.1:1");
  EXPECT_EQ(ask(*port, "CONNECT 127.0.0.1:1 HTTP/1.1\r\n\r\n"), "HTTP/1.1 502 Bad Gateway\r\n\r\n");
  EXPECT_EQ(ask(*port, "connect " + key + " HTTP/1.1\r\n\r\n"), "HTTP/1.1 400 Bad Request\r\n\r\n");
  EXPECT_EQ(ask(*port, std::string(4096, 'a')), "HTTP/1.1 400 Bad Request\r\n\r\n");
}

}  // namespace
}  // namespace tarnovell::net
