// A loopback HTTPS server for tests of a receiver that the wallet posts to: a self-signed
// certificate for 127.0.0.1 and localhost made by the openssl tool, one scripted status per
// connection, and each request (head and body) kept for the test to look at. The answer's body
// is `reply_prefix` followed by the request's body, so a test can tell the reply to its own
// request from any other. `trust_file()` is the certificate as a PEM file, for a test to trust.
#pragma once

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_listener.h"

namespace tarnovell::net::testing {

struct ReceivedRequest {
  std::string head;
  std::string body;
};

class TlsReceiver {
 public:
  TlsReceiver(std::vector<int> statuses, std::string reply_prefix)
      : statuses_(std::move(statuses)), prefix_(std::move(reply_prefix)) {
    char tmpl[] = "/tmp/tarnovell-receiver-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    const std::string cmd =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout " +
        (dir_ / "key.pem").string() + " -out " + trust_file() + " 2>/dev/null";
    ok_ = std::system(cmd.c_str()) == 0;
    ctx_ = SSL_CTX_new(TLS_server_method());
    ok_ = ok_ && ctx_ &&
          SSL_CTX_use_certificate_file(ctx_, trust_file().c_str(), SSL_FILETYPE_PEM) == 1 &&
          SSL_CTX_use_PrivateKey_file(ctx_, (dir_ / "key.pem").c_str(), SSL_FILETYPE_PEM) == 1;
    thread_ = std::thread([this] { run(); });
  }
  ~TlsReceiver() {
    listener_.stop();
    thread_.join();
    SSL_CTX_free(ctx_);
    std::filesystem::remove_all(dir_);
  }
  TlsReceiver(const TlsReceiver&) = delete;
  TlsReceiver& operator=(const TlsReceiver&) = delete;

  bool ready() const { return ok_; }
  std::uint16_t port() const { return listener_.port(); }
  std::string trust_file() const { return (dir_ / "cert.pem").string(); }
  std::vector<ReceivedRequest> requests() {
    std::lock_guard lock(m_);
    return requests_;
  }

 private:
  void run() {
    for (int status : statuses_) {
      int c = listener_.accept();
      if (c < 0) return;
      timeval tv{5, 0};
      ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      SSL* ssl = ok_ ? SSL_new(ctx_) : nullptr;
      if (ssl && SSL_set_fd(ssl, c) == 1 && SSL_accept(ssl) == 1) serve(ssl, status);
      if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
      }
      ERR_clear_error();
      ::close(c);
    }
  }

  void serve(SSL* ssl, int status) {
    ReceivedRequest r;
    std::string in;
    char buf[4096];
    std::size_t end = std::string::npos, length = 0;
    for (;;) {
      if (end == std::string::npos && (end = in.find("\r\n\r\n")) != std::string::npos) {
        r.head = in.substr(0, end + 4);
        const auto at = r.head.find("Content-Length: ");
        if (at != std::string::npos) length = std::stoul(r.head.substr(at + 16));
      }
      if (end != std::string::npos && in.size() >= end + 4 + length) break;
      const int n = SSL_read(ssl, buf, sizeof buf);
      if (n <= 0) return;
      in.append(buf, static_cast<std::size_t>(n));
    }
    r.body = in.substr(end + 4, length);
    const std::string body = prefix_ + r.body;
    const std::string answer = "HTTP/1.1 " + std::to_string(status) +
                               " X\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\nConnection: close\r\n\r\n" + body;
    {
      std::lock_guard lock(m_);
      requests_.push_back(std::move(r));
    }
    SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
  }

  std::vector<int> statuses_;
  std::string prefix_;
  std::filesystem::path dir_;
  bool ok_ = false;
  SSL_CTX* ctx_ = nullptr;
  LoopbackListener listener_;
  std::thread thread_;
  std::mutex m_;
  std::vector<ReceivedRequest> requests_;
};

// Trusts one certificate file in place of the system's roots while it lives (OpenSSL reads
// SSL_CERT_FILE whenever a client loads its default roots).
class TrustOnly {
 public:
  explicit TrustOnly(const std::string& file) {
    if (const char* old = std::getenv("SSL_CERT_FILE")) old_ = old;
    ::setenv("SSL_CERT_FILE", file.c_str(), 1);
  }
  ~TrustOnly() {
    if (old_.empty())
      ::unsetenv("SSL_CERT_FILE");
    else
      ::setenv("SSL_CERT_FILE", old_.c_str(), 1);
  }
  TrustOnly(const TrustOnly&) = delete;
  TrustOnly& operator=(const TrustOnly&) = delete;

 private:
  std::string old_;
};

}  // namespace tarnovell::net::testing
