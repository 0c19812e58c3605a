// The SOCKS5 proxy of a sidecar whose "Tor" connects straight to local servers.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "test_support.h"

namespace tarnovell::test {
namespace {

using namespace std::string_literals;

const std::string kChosen = "\x05\x02"s;
const std::string kAuthOk = "\x01\x00"s;
const std::string kAuthFailed = "\x01\x01"s;
const std::string kSucceeded = "\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00"s;
const std::string kNotSupported = "\x05\x07\x00\x01\x00\x00\x00\x00\x00\x00"s;
const std::string kUnreachable = "\x05\x04\x00\x01\x00\x00\x00\x00\x00\x00"s;

class SocksProxyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir("socks-proxy");
    log_ = dir_->path() + "/connects.log";
    echo_ = new EchoServer();
    sidecar_ = new ChildProcess(TARNOVELL_TEST_BIN_DIR "/tarnovell-tor-direct",
                                {"--state", dir_->path() + "/s", "--cache", dir_->path() + "/c"},
                                {{"TARNOVELL_TEST_CONNECT_LOG", log_}});
    ann_ = read_announcement(*sidecar_);
  }
  static void TearDownTestSuite() {
    delete sidecar_;
    delete echo_;
    delete dir_;
  }

  static std::string auth(const std::string& user, const std::string& pass, char ver = 1) {
    return std::string(1, ver) + static_cast<char>(user.size()) + user +
           static_cast<char>(pass.size()) + pass;
  }
  static std::string good_auth() { return auth("tarnovell", ann_.password); }
  static std::string port_bytes(std::uint16_t port) {
    return {static_cast<char>(port >> 8), static_cast<char>(port & 0xFF)};
  }
  static std::string connect_name(const std::string& name, std::uint16_t port) {
    return "\x05\x01\x00\x03"s + static_cast<char>(name.size()) + name + port_bytes(port);
  }
  static std::string last_connect() { return last_line_of(log_); }

  static inline TempDir* dir_ = nullptr;
  static inline std::string log_;
  static inline EchoServer* echo_ = nullptr;
  static inline ChildProcess* sidecar_ = nullptr;
  static inline Announced ann_;
};

struct ByteCase {
  const char* name;
  std::string send;
  std::string reply;  // everything the proxy writes before it closes
};

TEST_F(SocksProxyTest, AnswersEachHandshake) {
  const std::string greet = "\x05\x01\x02"s;
  std::string wrong_last = ann_.password;
  wrong_last.back() = wrong_last.back() == '0' ? '1' : '0';
  const std::vector<ByteCase> cases = {
      {"version 4 greeting", "\x04\x01\x02"s, ""},
      {"only method 00", "\x05\x01\x00"s, "\x05\xff"s},
      {"no methods", "\x05\x00"s, "\x05\xff"s},
      {"user in capitals", greet + auth("TARNOVELL", ann_.password), kChosen + kAuthFailed},
      {"auth version 5", greet + auth("tarnovell", ann_.password, 5), kChosen + kAuthFailed},
      {"last character differs", greet + auth("tarnovell", wrong_last), kChosen + kAuthFailed},
      {"one byte more", greet + auth("tarnovell", ann_.password + "0"), kChosen + kAuthFailed},
      {"password not UTF-8", greet + auth("tarnovell", "\xff"), kChosen + kAuthFailed},
      {"BIND", greet + good_auth() + "\x05\x02\x00\x01"s, kChosen + kAuthOk + kNotSupported},
      {"UDP ASSOCIATE", greet + good_auth() + "\x05\x03\x00\x01"s,
       kChosen + kAuthOk + kNotSupported},
      {"request version 4", greet + good_auth() + "\x04\x01\x00\x01"s,
       kChosen + kAuthOk + kNotSupported},
      {"ATYP 2", greet + good_auth() + "\x05\x01\x00\x02"s, kChosen + kAuthOk},
      {"name not UTF-8", greet + good_auth() + "\x05\x01\x00\x03\x01\xc3"s, kChosen + kAuthOk},
      {"empty name", greet + good_auth() + connect_name("", 80), kChosen + kAuthOk + kUnreachable},
      {"unknown name", greet + good_auth() + connect_name("nowhere.invalid", 80),
       kChosen + kAuthOk + kUnreachable},
      {"stream ends in request", greet + good_auth() + "\x05\x01\x00\x01\x7f"s, kChosen + kAuthOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = connect_loopback(ann_.socks_port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_all(fd, c.send));
    if (c.name == std::string("stream ends in request")) ::shutdown(fd, SHUT_WR);
    bool ended = false;
    EXPECT_EQ(recv_to_end(fd, &ended), c.reply);
    EXPECT_TRUE(ended);
    ::close(fd);
  }
}

TEST_F(SocksProxyTest, TunnelsToEachAddressType) {
  const std::uint16_t port = echo_->port();
  const std::vector<std::pair<std::string, std::string>> requests = {
      {connect_name("echo.test", port), "[echo.test]:" + std::to_string(port)},
      {"\x05\x01\x00\x01\x7f\x00\x00\x01"s + port_bytes(port),
       "[127.0.0.1]:" + std::to_string(port)},
  };
  for (const auto& [request, logged] : requests) {
    int fd = connect_loopback(ann_.socks_port);
    // Greeting with two methods, 02 among them; data right after the request is relayed.
    ASSERT_TRUE(send_all(fd, "\x05\x02\x00\x02"s + good_auth() + request + "early"));
    EXPECT_EQ(recv_n(fd, 14), kChosen + kAuthOk + kSucceeded);
    EXPECT_EQ(recv_n(fd, 5), "early");
    EXPECT_EQ(last_connect(), logged);
    ::shutdown(fd, SHUT_WR);
    bool ended = false;
    EXPECT_EQ(recv_to_end(fd, &ended), "");
    EXPECT_TRUE(ended);
    ::close(fd);
  }
}

TEST_F(SocksProxyTest, Ipv6AddressGoesToTorAsText) {
  int fd = connect_loopback(ann_.socks_port);
  std::string v6(16, '\0');
  v6[15] = 1;
  ASSERT_TRUE(
      send_all(fd, "\x05\x01\x02"s + good_auth() + "\x05\x01\x00\x04"s + v6 + port_bytes(1)));
  bool ended = false;
  EXPECT_EQ(recv_to_end(fd, &ended), kChosen + kAuthOk + kUnreachable);
  EXPECT_EQ(last_connect(), "[::1]:1");
  ::close(fd);
}

}  // namespace
}  // namespace tarnovell::test
