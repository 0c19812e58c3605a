#include "net/json_fetch.h"

#include "net/routes.h"
#include "net/server_errors.h"

namespace tarnovell::net {
namespace {

Result<Json> judge(const HttpResponse& r) {
  if (r.status < 200 || r.status > 299)
    return fail_message(server_error_text("status: " + std::to_string(r.status)));
  auto doc = parse_json_strict(r.body);
  if (!doc) return fail_message(server_error_text("bad json: " + doc.error().what));
  return std::move(*doc);
}

}  // namespace

HttpOptions proxied_options(std::string proxy) {
  HttpOptions via;
  via.deadline = kProxiedTimeout;
  via.proxy = std::move(proxy);
  via.status_line_limit = kProxiedStatusLineLimit;
  return via;
}

Result<Json> get_json_direct(std::string_view url) {
  auto r = http_request(url, std::nullopt, false);
  if (!r) return fail_message(r.error());
  return judge(*r);
}

Result<Json> get_json(TorSlot& tor, std::string_view url) {
  auto route = proxy_for_url(tor, url);
  if (!route) return fail(route.error());
  if (!*route) return get_json_direct(url);
  auto r = http_request_raw(url, std::nullopt, false, proxied_options(**route));
  if (!r) return fail_message(server_error_text(r.error().reason));
  if (r->body.size() > kProxiedBodyLimit) return fail_message(server_error_text("body too large"));
  return judge(*r);
}

}  // namespace tarnovell::net
