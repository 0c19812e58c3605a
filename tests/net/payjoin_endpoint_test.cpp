// Which payjoin endpoints a payment link may make the wallet contact, and the refusals of the
// POST before any byte leaves.
#include "net/payjoin_endpoint.h"

#include <gtest/gtest.h>

#include "base/messages.h"
#include "scripted_server.h"

namespace tarnovell::net {
namespace {

TEST(PayjoinEndpoint, Check) {
  for (const char* good :
       {"https://pj.example.com/pj", "  HTTPS://PJ.Example.com/pj?v=1 ", "https://8.8.8.8/pj",
        "http://abcdef.onion/pj", "https://abcdef.onion/pj"})
    EXPECT_TRUE(check_payjoin_endpoint(good)) << good;
  for (const char* bad : {"http://pj.example.com/pj",
                          "ftp://pj.example.com",
                          "https://localhost/pj",
                          "https://printer.local/pj",
                          "https://127.0.0.1/pj",
                          "https://10.1.2.3/pj",
                          "https://192.168.0.5/pj",
                          "https://169.254.1.1/pj",
                          "https://100.64.0.1/pj",
                          "https://134744072/pj",
                          "https://0x8080808/pj",
                          "https://8.8.8.010/pj",
                          "https://1.2.3/pj",
                          "https://pj.example.com./pj",
                          "https://[2a00:1450::1]/pj",
                          "https://user@pj.example.com/pj",
                          "https://pj.example.com/x@y",
                          "https://pj_example.com/pj",
                          "https:///pj",
                          ""})
    EXPECT_EQ(check_payjoin_endpoint(bad).error().display(), msg::PayjoinAddressUnsafe) << bad;
}

TEST(PayjoinEndpoint, PostRefusesBeforeSending) {
  TorSlot tor;
  const PayjoinRequest local{"https://127.0.0.1/pj", "text/plain", "cHNidP8="};
  EXPECT_EQ(post_payjoin(tor, local).error().display(), msg::PayjoinAddressUnsafe);
  const PayjoinRequest onion{"http://abcdef.onion/pj", "text/plain", "cHNidP8="};
  EXPECT_EQ(post_payjoin(tor, onion).error().display(), msg::OnionNeedsTor);
  tor.lock()->state = TorState::starting(5);
  const PayjoinRequest public_host{"https://pj.example.com/pj", "text/plain", "cHNidP8="};
  EXPECT_EQ(post_payjoin(tor, public_host).error().display(), "Tor verbindet noch (5 %)");
}

// Through a stand-in for Tor's proxy (it answers the CONNECT and then the receiver's answer on
// the same connection): a 2xx gives the body, anything else the receiver's refusal.
TEST(PayjoinEndpoint, ReceiverAnswersThroughTheProxy) {
  testing::ScriptedServer proxy(
      {"HTTP/1.1 200 Connection established\r\n\r\n"
       "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nproposal",
       "HTTP/1.1 200 Connection established\r\n\r\n"
       "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n"});
  TorSlot tor;
  {
    auto slot = tor.lock();
    slot->state = TorState::ready();
    slot->http_proxy = "tarnovell:pw@127.0.0.1:" + std::to_string(proxy.port());
  }
  const PayjoinRequest r{"http://abcdef.onion/pj?v=1", "text/plain", "cHNidP8="};
  auto a = post_payjoin(tor, r);
  ASSERT_TRUE(a) << a.error().display();
  EXPECT_EQ(*a, "proposal");
  EXPECT_EQ(post_payjoin(tor, r).error().display(), msg::PayjoinRefused);
  EXPECT_EQ(proxy.requests().at(0).substr(0, 34), "CONNECT abcdef.onion:80 HTTP/1.1\r\n");
}

}  // namespace
}  // namespace tarnovell::net
