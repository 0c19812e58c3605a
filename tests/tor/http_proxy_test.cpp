// The HTTP CONNECT proxy of a sidecar whose "Tor" connects straight to local servers.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "credentials.h"
#include "test_support.h"

namespace tarnovell::test {
namespace {

constexpr std::string_view k407 = "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n";
constexpr std::string_view k502 = "HTTP/1.1 502 Bad Gateway\r\n\r\n";
constexpr std::string_view k200 = "HTTP/1.1 200 Connection established\r\n\r\n";

class HttpProxyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir("http-proxy");
    log_ = dir_->path() + "/connects.log";
    echo_ = new EchoServer();
    sidecar_ = new ChildProcess(TARNOVELL_TEST_BIN_DIR "/tarnovell-tor-direct",
                                {"--state", dir_->path() + "/s", "--cache", dir_->path() + "/c"},
                                {{"TARNOVELL_TEST_CONNECT_LOG", log_}});
    ann_ = read_announcement(*sidecar_);
    cred_ = tor::http_credential(ann_.password);
  }
  static void TearDownTestSuite() {
    delete sidecar_;
    delete echo_;
    delete dir_;
  }

  // Replaces {C} with the right credential ({LOWER} and {TWO} with near misses) and {P} with
  // the echo server's port.
  static std::string fill(std::string s) {
    const std::string b64 = cred_.substr(6);
    for (auto [key, value] : {std::pair<std::string, std::string>{"{C}", cred_},
                              {"{LOWER}", "basic " + b64},
                              {"{TWO}", "Basic  " + b64},
                              {"{P}", std::to_string(echo_->port())}}) {
      for (auto at = s.find(key); at != std::string::npos; at = s.find(key)) {
        s.replace(at, key.size(), value);
      }
    }
    return s;
  }

  static std::string last_connect() { return last_line_of(log_); }

  static inline TempDir* dir_ = nullptr;
  static inline std::string log_;
  static inline EchoServer* echo_ = nullptr;
  static inline ChildProcess* sidecar_ = nullptr;
  static inline Announced ann_;
  static inline std::string cred_;
};

struct HeadCase {
  const char* name;
  std::string head;
  std::string_view reply;
};

TEST_F(HttpProxyTest, AnswersEachHead) {
  const std::vector<HeadCase> cases = {
      {"plain", "CONNECT echo.test:{P} HTTP/1.1\r\nProxy-Authorization: {C}\r\n\r\n", k200},
      {"name in any case", "CONNECT echo.test:{P} HTTP/1.1\r\nPrOxY-aUtHoRiZaTiOn: {C}\r\n\r\n",
       k200},
      {"spaces and tabs around value",
       "CONNECT echo.test:{P} HTTP/1.1\r\nProxy-Authorization:  \t{C}\t \r\n\r\n", k200},
      {"right then wrong",
       "CONNECT echo.test:{P}\r\nProxy-Authorization: {C}\r\nProxy-Authorization: Basic "
       "eA==\r\n\r\n",
       k200},
      {"plus sign port", "CONNECT echo.test:+{P} HTTP/1.1\r\nProxy-Authorization: {C}\r\n\r\n",
       k200},
      {"bare LF lines and other headers",
       "CONNECT echo.test:{P}\nHost: x\nnocolon\nProxy-Authorization: {C}\n\n", k200},
      {"no credential", "CONNECT echo.test:{P} HTTP/1.1\r\nHost: x\r\n\r\n", k407},
      {"GET", "GET echo.test:{P} HTTP/1.1\r\nProxy-Authorization: {C}\r\n\r\n", k407},
      {"lower-case method", "connect echo.test:{P} HTTP/1.1\r\nProxy-Authorization: {C}\r\n\r\n",
       k407},
      {"no target", "CONNECT\r\nProxy-Authorization: {C}\r\n\r\n", k407},
      {"space before colon", "CONNECT echo.test:{P}\r\nProxy-Authorization : {C}\r\n\r\n", k407},
      {"space before name", "CONNECT echo.test:{P}\r\n Proxy-Authorization: {C}\r\n\r\n", k407},
      {"lower-case basic", "CONNECT echo.test:{P}\r\nProxy-Authorization: {LOWER}\r\n\r\n", k407},
      {"two spaces after Basic", "CONNECT echo.test:{P}\r\nProxy-Authorization: {TWO}\r\n\r\n",
       k407},
      {"wrong password",
       "CONNECT echo.test:{P}\r\nProxy-Authorization: Basic dGFybm92ZWxsOng=\r\n\r\n", k407},
      {"port too large", "CONNECT echo.test:65536\r\nProxy-Authorization: {C}\r\n\r\n", k407},
      {"empty port", "CONNECT echo.test:\r\nProxy-Authorization: {C}\r\n\r\n", k407},
      {"negative port", "CONNECT echo.test:-1\r\nProxy-Authorization: {C}\r\n\r\n", k407},
      {"sign alone", "CONNECT echo.test:+\r\nProxy-Authorization: {C}\r\n\r\n", k407},
      {"no colon", "CONNECT echo.test\r\nProxy-Authorization: {C}\r\n\r\n", k407},
      {"not UTF-8", "CONNECT echo.test:{P}\r\nX: \xff\r\nProxy-Authorization: {C}\r\n\r\n", k407},
      {"empty host", "CONNECT :{P}\r\nProxy-Authorization: {C}\r\n\r\n", k502},
      {"unreachable", "CONNECT nowhere.invalid:{P}\r\nProxy-Authorization: {C}\r\n\r\n", k502},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = connect_loopback(ann_.http_port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_all(fd, fill(c.head)));
    EXPECT_EQ(recv_n(fd, c.reply.size()), c.reply);
    if (c.reply == k200) {
      ASSERT_TRUE(send_all(fd, "ping"));
      EXPECT_EQ(recv_n(fd, 4), "ping");
    } else {
      bool ended = false;
      EXPECT_EQ(recv_to_end(fd, &ended), "");
      EXPECT_TRUE(ended);
    }
    ::close(fd);
  }
}

TEST_F(HttpProxyTest, LineLimitIs8192BytesWithTheLineFeed) {
  std::string start = fill("CONNECT echo.test:{P} HTTP/1.1 ");
  std::string exact = start + std::string(8192 - start.size() - 2, 'x') + "\r\n";
  ASSERT_EQ(exact.size(), 8192u);
  int fd = connect_loopback(ann_.http_port);
  ASSERT_TRUE(send_all(fd, exact + fill("Proxy-Authorization: {C}\r\n\r\n")));
  EXPECT_EQ(recv_n(fd, k200.size()), k200);
  ::close(fd);

  // 8192 bytes without a line feed: the line is over the limit.
  fd = connect_loopback(ann_.http_port);
  ASSERT_TRUE(send_all(fd, start + std::string(8192 - start.size(), 'x')));
  EXPECT_EQ(recv_n(fd, k407.size() + 1), k407);
  ::close(fd);
}

TEST_F(HttpProxyTest, HeadEndsAfter32HeaderLines) {
  auto head = [&](int credential_line) {
    std::string h = fill("CONNECT echo.test:{P} HTTP/1.1\r\n");
    for (int i = 1; i <= 33; ++i) {
      h += i == credential_line ? fill("Proxy-Authorization: {C}\r\n") : "X-Filler: y\r\n";
    }
    return h;
  };
  int fd = connect_loopback(ann_.http_port);
  ASSERT_TRUE(send_all(fd, head(32)));
  EXPECT_EQ(recv_n(fd, k200.size()), k200);
  ::close(fd);

  fd = connect_loopback(ann_.http_port);
  ASSERT_TRUE(send_all(fd, head(33)));
  EXPECT_EQ(recv_n(fd, k407.size() + 1), k407);
  ::close(fd);
}

TEST_F(HttpProxyTest, EarlyEndOfStreamIsRejected) {
  int fd = connect_loopback(ann_.http_port);
  ASSERT_TRUE(send_all(fd, fill("CONNECT echo.test:{P}\r\nProxy-Authorization: {C}\r\n")));
  ::shutdown(fd, SHUT_WR);
  EXPECT_EQ(recv_n(fd, k407.size() + 1), k407);
  ::close(fd);
}

TEST_F(HttpProxyTest, HostTextReachesTorWithoutBrackets) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[::1]:1", "[::1]:1"},
      {"[[fe80::1]]:+80", "[fe80::1]:80"},
      {"host.example:0443", "[host.example]:443"},
      {":1", "[]:1"},
  };
  for (const auto& [target, logged] : cases) {
    int fd = connect_loopback(ann_.http_port);
    ASSERT_TRUE(send_all(fd, fill("CONNECT " + target + "\r\nProxy-Authorization: {C}\r\n\r\n")));
    EXPECT_EQ(recv_n(fd, k502.size()), k502) << target;
    EXPECT_EQ(last_connect(), logged);
    ::close(fd);
  }
}

TEST_F(HttpProxyTest, BytesWithTheHeadAreDroppedAndHalfCloseIsRelayed) {
  int fd = connect_loopback(ann_.http_port);
  ASSERT_TRUE(send_all(
      fd, fill("CONNECT echo.test:{P} HTTP/1.1\r\nProxy-Authorization: {C}\r\n\r\n") + "early"));
  ASSERT_EQ(recv_n(fd, k200.size()), k200);
  ASSERT_TRUE(send_all(fd, "late"));
  ::shutdown(fd, SHUT_WR);
  bool ended = false;
  EXPECT_EQ(recv_to_end(fd, &ended), "late");
  EXPECT_TRUE(ended);
  ::close(fd);
}

}  // namespace
}  // namespace tarnovell::test
