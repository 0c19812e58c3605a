// Real clients through both proxies: curl tunnels to a local HTTPS server (openssl s_server)
// with the run's credential, and is turned away without it.
#include <gtest/gtest.h>

#include <fstream>

#include "test_support.h"

namespace tarnovell::test {
namespace {

struct Https {
  TempDir dir{"curl"};
  std::string cert = dir.path() + "/cert.pem";
  std::unique_ptr<ChildProcess> server;
  std::string port;
};

void start_https(Https& h) {
  ChildProcess req("/usr/bin/openssl",
                   {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", h.dir.path() + "/key.pem", "-out", h.cert, "-days", "1",
                    "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"});
  ASSERT_EQ(req.wait_exit(), 0);
  h.server = std::make_unique<ChildProcess>(
      "/usr/bin/openssl",
      std::vector<std::string>{"s_server", "-accept", "127.0.0.1:0", "-cert", h.cert, "-key",
                               h.dir.path() + "/key.pem", "-www"});
  for (;;) {
    auto line = h.server->read_line();
    ASSERT_TRUE(line);
    if (line->rfind("ACCEPT 127.0.0.1:", 0) == 0) {
      h.port = line->substr(17);
      return;
    }
  }
}

// curl's standard output and exit status.
std::pair<std::string, int> curl(std::vector<std::string> args) {
  args.insert(args.begin(), {"-sS", "--noproxy", "", "--max-time", "20"});
  ChildProcess p("/usr/bin/curl", args);
  std::string out;
  while (auto line = p.read_line(30s)) out += *line + "\n";
  return {out, p.wait_exit().value_or(-1)};
}

TEST(CurlThroughSidecar, BothProxiesTunnelToHttpsWithTheCredential) {
  Https h;
  start_https(h);
  const std::string log = h.dir.path() + "/connects.log";
  ChildProcess sidecar(TARNOVELL_TEST_BIN_DIR "/tarnovell-tor-direct",
                       {"--state", h.dir.path() + "/s", "--cache", h.dir.path() + "/c"},
                       {{"TARNOVELL_TEST_CONNECT_LOG", log}});
  Announced a = read_announcement(sidecar);
  const std::string url = "https://localhost:" + h.port + "/";
  const std::string http_proxy = "http://127.0.0.1:" + std::to_string(a.http_port);
  const std::string socks_proxy = "127.0.0.1:" + std::to_string(a.socks_port);

  auto [page, status] = curl(
      {"--cacert", h.cert, "-p", "-x", http_proxy, "--proxy-user", "tarnovell:" + a.password, url});
  EXPECT_EQ(status, 0);
  EXPECT_NE(page.find("s_server"), std::string::npos);

  std::tie(page, status) = curl({"--cacert", h.cert, "--socks5-hostname", socks_proxy,
                                 "--proxy-user", "tarnovell:" + a.password, url});
  EXPECT_EQ(status, 0);
  EXPECT_NE(page.find("s_server"), std::string::npos);

  // Both went through the sidecar, by name.
  std::ifstream f(log);
  std::string first, second;
  std::getline(f, first);
  std::getline(f, second);
  EXPECT_EQ(first, "[localhost]:" + h.port);
  EXPECT_EQ(second, "[localhost]:" + h.port);

  for (const auto& proxy_args : std::vector<std::vector<std::string>>{
           {"-p", "-x", http_proxy, "--proxy-user", "tarnovell:wrong"},
           {"-p", "-x", http_proxy},
           {"--socks5-hostname", socks_proxy, "--proxy-user", "tarnovell:wrong"},
           {"--socks5-hostname", socks_proxy}}) {
    std::vector<std::string> args = proxy_args;
    args.insert(args.end(), {"--cacert", h.cert, url});
    std::tie(page, status) = curl(args);
    EXPECT_NE(status, 0);
    EXPECT_EQ(page.find("s_server"), std::string::npos);
  }
}

}  // namespace
}  // namespace tarnovell::test
