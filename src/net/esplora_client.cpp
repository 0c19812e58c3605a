#include "net/esplora_client.h"

#include <thread>

#include "base/utf8.h"
#include "net/routes.h"
#include "net/server_address.h"
#include "net/tunnel.h"

namespace tarnovell::net {
namespace {

bool retry_status(std::uint16_t s) {
  return s == 429 || s == 500 || s == 502 || s == 503 || s == 504;
}

}  // namespace

EsploraClient::EsploraClient(EsploraSettings settings) : settings_(std::move(settings)) {
  while (!settings_.base.empty() && settings_.base.back() == '/') settings_.base.pop_back();
  endpoint_ = parse_endpoint(settings_.base);
  const std::string lower = ascii_lower(settings_.base);
  https_ = lower.starts_with("https://");
  auto rest = std::string_view(settings_.base).substr(settings_.base.find("://") + 3);
  auto slash = rest.find('/');
  authority_ = std::string(rest.substr(0, slash));
  base_path_ = slash == std::string_view::npos ? "" : std::string(rest.substr(slash));
}

NetResult<HttpResponse> EsploraClient::once(std::string_view method, std::string_view path,
                                            std::string_view body) const {
  if (!endpoint_) return net_fail("invalid server address");
  counters_->requests++;
  const auto deadline = std::chrono::steady_clock::now() + settings_.timeout;
  std::unique_ptr<Stream> stream;
  if (settings_.proxy) {
    auto via = parse_http_proxy(*settings_.proxy);
    if (!via) return net_fail("invalid proxy");
    auto s = connect_endpoint(via->endpoint, Millis(4'000), deadline);
    if (!s) return unexpected(s.error());
    if (auto c = http_connect(**s, *via, *endpoint_, deadline); !c) return unexpected(c.error());
    stream = std::move(*s);
  } else {
    auto s = connect_endpoint(*endpoint_, Millis(4'000), deadline);
    if (!s) return unexpected(s.error());
    stream = std::move(*s);
  }
  if (https_) {
    auto t =
        tls_connect(std::move(stream), {TlsCheck::Public, endpoint_->bare_host(), {}}, deadline);
    if (!t.stream) return unexpected(t.stream.error());
    stream = std::move(*t.stream);
  }
  std::string head = std::string(method) + " " + base_path_ + std::string(path) +
                     " HTTP/1.1\r\nHost: " + authority_ +
                     "\r\nAccept: */*\r\nConnection: close\r\n";
  if (method == "POST")
    head += "Content-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  head += "\r\n";
  head += body;
  if (auto w = stream->write_all(head, deadline); !w) return unexpected(w.error());

  std::string received;
  std::optional<std::string> read_error;
  std::uint8_t buf[16384];
  for (;;) {
    auto r = stream->read_some(buf, deadline);
    if (!r) {
      if (r.error().reason == "timeout") return net_fail("timeout");
      read_error = r.error().reason;
      break;
    }
    if (*r == 0) break;
    received.append(reinterpret_cast<const char*>(buf), *r);
    if (received.size() > kResponseLimit) return net_fail("body too large");
  }
  return parse_http_response(received, read_error, true);
}

NetResult<HttpResponse> EsploraClient::answered(std::string_view method, std::string_view path,
                                                std::string_view body) const {
  Millis pause = settings_.retry_pause;
  for (int attempt = 0;; ++attempt) {
    auto r = once(method, path, body);
    if (r && !retry_status(r->status)) return r;
    // Time-outs and oversize answers are not retried: they would only cost the same again.
    const bool again = r || (r.error().reason != "timeout" && r.error().reason != "body too large");
    if (attempt >= settings_.retries || !again) return r;
    std::this_thread::sleep_for(pause);
    pause *= 2;
  }
}

NetResult<std::string> EsploraClient::with_retries(std::string_view method, std::string_view path,
                                                   std::string_view body) const {
  auto r = answered(method, path, body);
  if (!r) return unexpected(r.error());
  counters_->bytes_in += r->body.size();
  if (r->status < 200 || r->status >= 300) return net_fail("status: " + std::to_string(r->status));
  return std::move(r->body);
}

NetResult<std::string> EsploraClient::get_text(std::string_view path) const {
  return with_retries("GET", path, {});
}

NetResult<Json> EsploraClient::get_json(std::string_view path) const {
  auto text = get_text(path);
  if (!text) return unexpected(text.error());
  auto doc = parse_json_strict(*text);
  if (!doc) return net_fail("esplora: bad json: " + doc.error().what);
  return std::move(*doc);
}

NetResult<std::string> EsploraClient::post_text(std::string_view path,
                                                std::string_view body) const {
  return with_retries("POST", path, body);
}

NetResult<HttpResponse> EsploraClient::post(std::string_view path, std::string_view body) const {
  return answered("POST", path, body);
}

Result<EsploraSettings> esplora_client_settings(std::string_view url_in, NetContext& net) {
  std::string url(url_in);
  while (!url.empty() && url.back() == '/') url.pop_back();
  EsploraSettings s;
  s.base = esplora_api_with_fallback(net, url);
  auto route = proxy_for_url(net.tor, url);
  if (!route) return unexpected(route.error());
  if (*route) {
    s.proxy = **route;
    s.timeout = Millis(90'000);
  } else if (!is_local_host(url_host(s.base))) {
    if (auto port = start_tunnel(net.tunnel)) {
      allow_tunnel_target(net.tunnel, server_key(s.base));
      s.proxy = "127.0.0.1:" + std::to_string(*port);
    }
  }
  return s;
}

Result<EsploraClient> esplora_client(std::string_view url, NetContext& net) {
  auto s = esplora_client_settings(url, net);
  if (!s) return unexpected(s.error());
  return EsploraClient(std::move(*s));
}

}  // namespace tarnovell::net
