// The sidecar as a program: arguments, output lines, exit statuses, the connection cap and the
// handshake limits. Its "Tor" here connects straight to local servers.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <random>
#include <tuple>

#include "credentials.h"
#include "sidecar.h"
#include "test_support.h"

namespace tarnovell::test {
namespace {

using namespace std::string_literals;

const std::string kDirect = TARNOVELL_TEST_BIN_DIR "/tarnovell-tor-direct";

TEST(SidecarArgs, ValueFollowsTheFirstExactOption) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {{"--state", "a"}, "a"},       {{"--state", "a", "--state", "b"}, "a"},
      {{"x", "--state", ""}, ""},    {{"--state", "--cache"}, "--cache"},
      {{"--state"}, std::nullopt},   {{"--STATE", "a"}, std::nullopt},
      {{"--state=a"}, std::nullopt}, {{"x"}, std::nullopt},
  };
  for (const auto& [args, want] : cases) EXPECT_EQ(tor::arg(args, "--state"), want);
}

TEST(SidecarCredential, BasicValueAndConstantTimeCompare) {
  // RFC 4648 test vectors.
  EXPECT_EQ(tor::base64_encode(""), "");
  EXPECT_EQ(tor::base64_encode("f"), "Zg==");
  EXPECT_EQ(tor::base64_encode("fo"), "Zm8=");
  EXPECT_EQ(tor::base64_encode("foobar"), "Zm9vYmFy");
  const std::string pw = "00112233445566778899aabbccddeeff";
  const std::string cred = tor::http_credential(pw);
  EXPECT_EQ(cred, "Basic dGFybm92ZWxsOjAwMTEyMjMzNDQ1NTY2Nzc4ODk5YWFiYmNjZGRlZWZm");
  EXPECT_EQ(cred.size(), 6u + 56u);

  EXPECT_TRUE(tor::ct_eq("", ""));
  EXPECT_TRUE(tor::ct_eq(pw, pw));
  EXPECT_FALSE(tor::ct_eq(pw, pw.substr(0, 31) + "0"));
  EXPECT_FALSE(tor::ct_eq(pw.substr(0, 31), pw));
  EXPECT_FALSE(tor::ct_eq(pw, pw + "0"));
}

TEST(SidecarProgram, MissingValueGivesUsageAndStatus2) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"--state", "s"}, {"--cache", "c", "--state"}, {"--state", "s", "--cache"}};
  for (const auto& args : cases) {
    ChildProcess p(kDirect, args);
    EXPECT_EQ(p.read_line(), std::string(tor::kUsageLine));
    EXPECT_EQ(p.read_line(), std::nullopt);
    EXPECT_EQ(p.wait_exit(), 2);
  }
}

TEST(SidecarProgram, AnnouncesPortsAndEndsWithStandardInput) {
  TempDir dir("sidecar-start");
  // Any order, a repeated option and extra arguments.
  ChildProcess p(kDirect, {"extra", "--cache", dir.path() + "/c", "--state", dir.path() + "/s",
                           "--state", "ignored"});
  Announced first = read_announcement(p);
  ChildProcess q(kDirect, {"--state", dir.path() + "/s2", "--cache", dir.path() + "/c2"});
  Announced second = read_announcement(q);
  EXPECT_NE(first.password, second.password);

  p.close_stdin();
  EXPECT_EQ(p.read_line(), std::nullopt);
  EXPECT_EQ(p.wait_exit(), 0);
}

TEST(SidecarProgram, StandardInputAlreadyEnded) {
  TempDir dir("sidecar-eof");
  ChildProcess p(kDirect, {"--state", dir.path() + "/s", "--cache", dir.path() + "/c"});
  p.close_stdin();
  read_announcement(p);
  EXPECT_EQ(p.wait_exit(), 0);
}

TEST(SidecarProgram, SixtyFifthConnectionIsClosedAtOnce) {
  TempDir dir("sidecar-cap");
  EchoServer echo;
  ChildProcess p(kDirect, {"--state", dir.path() + "/s", "--cache", dir.path() + "/c"});
  Announced a = read_announcement(p);
  const std::string cred = tor::http_credential(a.password);
  const std::string head = "CONNECT echo.test:" + std::to_string(echo.port()) +
                           " HTTP/1.1\r\nProxy-Authorization: " + cred + "\r\n\r\n";
  std::vector<int> open;
  // 32 tunnels on each proxy.
  for (int i = 0; i < 32; ++i) {
    int h = connect_loopback(a.http_port);
    ASSERT_TRUE(send_all(h, head));
    ASSERT_EQ(recv_n(h, 39), "HTTP/1.1 200 Connection established\r\n\r\n");
    open.push_back(h);
    int s = connect_loopback(a.socks_port);
    ASSERT_TRUE(send_all(s, "\x05\x01\x02\x01\x09tarnovell\x20"s + a.password));
    ASSERT_EQ(recv_n(s, 4), "\x05\x02\x01\x00"s);
    open.push_back(s);
  }
  // A 65th client with the credential is closed without a reply: on SOCKS after the method.
  const std::vector<std::tuple<std::uint16_t, std::string, std::string>> extras = {
      {a.http_port, head, ""},
      {a.socks_port, "\x05\x01\x02\x01\x09tarnovell\x20"s + a.password, "\x05\x02"s},
  };
  for (const auto& [port, hello, reply] : extras) {
    int extra = connect_loopback(port);
    ASSERT_TRUE(send_all(extra, hello));
    bool ended = false;
    EXPECT_EQ(recv_to_end(extra, &ended), reply);
    EXPECT_TRUE(ended);
    ::close(extra);
  }
  // Once one of the 64 ends, the next connection is served.
  ::close(open.back());
  open.pop_back();
  std::string reply;
  for (int tries = 0; tries < 100 && reply.empty(); ++tries) {
    int next = connect_loopback(a.http_port);
    send_all(next, head);
    reply = recv_n(next, 39, 2s);
    ::close(next);
    if (reply.empty()) std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(reply, "HTTP/1.1 200 Connection established\r\n\r\n");
  for (int fd : open) ::close(fd);
}

// True once the sidecar has closed fd; what it sent before is read and dropped.
bool closed_by_peer(int fd) {
  char buf[64];
  for (;;) {
    ssize_t r = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (r > 0 || (r < 0 && errno == EINTR)) continue;
    return r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
  }
}

// Any local user can open connections to both proxies; idle ones must not keep the
// application, which has the credential, out.
TEST(SidecarProgram, IdleConnectionsDoNotKeepTheApplicationOut) {
  TempDir dir("sidecar-idle");
  EchoServer echo;
  ChildProcess p(kDirect, {"--state", dir.path() + "/s", "--cache", dir.path() + "/c"});
  Announced a = read_announcement(p);
  std::vector<int> idle;
  for (int i = 0; i < 100; ++i) {
    int fd = connect_loopback(i % 2 ? a.http_port : a.socks_port);
    ASSERT_GE(fd, 0);
    // Some stop in the middle of a handshake.
    if (i % 5 == 0) send_all(fd, i % 2 ? "CONNECT echo.test:1 HTTP/1.1\r\n"s : "\x05\x01\x02"s);
    idle.push_back(fd);
  }
  // Once all are taken in, only the newest few are still waiting; the others were cut off.
  std::vector<bool> ended(idle.size(), false);
  auto cut_off = [&] {
    for (std::size_t i = 0; i < idle.size(); ++i) ended[i] = ended[i] || closed_by_peer(idle[i]);
    return std::count(ended.begin(), ended.end(), true);
  };
  for (int i = 0; i < 500 && cut_off() < 84; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(cut_off(), 84);

  int h = connect_loopback(a.http_port);
  ASSERT_TRUE(send_all(
      h, "CONNECT echo.test:" + std::to_string(echo.port()) +
             " HTTP/1.1\r\nProxy-Authorization: " + tor::http_credential(a.password) + "\r\n\r\n"));
  EXPECT_EQ(recv_n(h, 39), "HTTP/1.1 200 Connection established\r\n\r\n");
  ASSERT_TRUE(send_all(h, "over http"));
  EXPECT_EQ(recv_n(h, 9), "over http");

  int s = connect_loopback(a.socks_port);
  ASSERT_TRUE(send_all(
      s,
      "\x05\x01\x02\x01\x09tarnovell\x20"s + a.password + "\x05\x01\x00\x03\x09"s + "echo.test" +
          std::string{static_cast<char>(echo.port() >> 8), static_cast<char>(echo.port() & 0xFF)}));
  EXPECT_EQ(recv_n(s, 14), "\x05\x02\x01\x00\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00"s);
  ASSERT_TRUE(send_all(s, "over socks"));
  EXPECT_EQ(recv_n(s, 10), "over socks");
  ::close(h);
  ::close(s);
  for (int fd : idle) ::close(fd);
}

TEST(SidecarProgram, GarbageEndsOnlyItsOwnConnection) {
  TempDir dir("sidecar-garbage");
  EchoServer echo;
  ChildProcess p(kDirect, {"--state", dir.path() + "/s", "--cache", dir.path() + "/c"});
  Announced a = read_announcement(p);
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    // Random bytes, sometimes after a valid start so the later steps see them too.
    std::string prefix;
    if (i % 4 == 1) prefix = "\x05\x01\x02"s;
    if (i % 4 == 2) prefix = "\x05\x01\x02\x01\x09tarnovell\x20"s + a.password;
    if (i % 4 == 3) prefix = "CONNECT ";
    std::string junk(rng() % 600, '\0');
    for (auto& ch : junk) ch = static_cast<char>(rng());
    int fd = connect_loopback(i % 4 == 1 || i % 4 == 2 ? a.socks_port : a.http_port);
    ASSERT_GE(fd, 0);
    send_all(fd, prefix + junk);
    ::shutdown(fd, SHUT_WR);
    bool ended = false;
    recv_to_end(fd, &ended, 2s);
    ::close(fd);
  }
  int fd = connect_loopback(a.socks_port);
  ASSERT_TRUE(send_all(
      fd,
      "\x05\x01\x02\x01\x09tarnovell\x20"s + a.password + "\x05\x01\x00\x01\x7f\x00\x00\x01"s +
          std::string{static_cast<char>(echo.port() >> 8), static_cast<char>(echo.port() & 0xFF)}));
  EXPECT_EQ(recv_n(fd, 14), "\x05\x02\x01\x00\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00"s);
  ::close(fd);
  EXPECT_EQ(p.wait_exit(0ms), std::nullopt);
}

TEST(SidecarProgram, StalledHandshakesEndAfterTenSeconds) {
  TempDir dir("sidecar-timeout");
  ChildProcess p(kDirect, {"--state", dir.path() + "/s", "--cache", dir.path() + "/c"});
  Announced a = read_announcement(p);
  auto start = std::chrono::steady_clock::now();
  int http = connect_loopback(a.http_port);
  int socks = connect_loopback(a.socks_port);
  ASSERT_TRUE(send_all(socks, "\x05\x01\x02"s));
  bool http_ended = false, socks_ended = false;
  std::string http_reply, socks_reply;
  std::thread t([&] { http_reply = recv_to_end(http, &http_ended, 20s); });
  socks_reply = recv_to_end(socks, &socks_ended, 20s);
  t.join();
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(http_reply, "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n");
  EXPECT_EQ(socks_reply, "\x05\x02"s);
  EXPECT_TRUE(http_ended && socks_ended);
  EXPECT_GE(took, 9500ms);
  EXPECT_LT(took, 15s);
  ::close(http);
  ::close(socks);
}

}  // namespace
}  // namespace tarnovell::test
