#include "net/electrum_client.h"

#include <map>

namespace tarnovell::net {

NetResult<std::unique_ptr<ElectrumClient>> ElectrumClient::start(std::unique_ptr<Stream> stream,
                                                                 Millis timeout,
                                                                 std::optional<SteadyTime> limit) {
  std::unique_ptr<ElectrumClient> c(new ElectrumClient(std::move(stream), timeout, limit));
  auto v = c->call("server.version", Json::array({"Tarnovell", "1.4"}));
  if (!v) return unexpected(v.error());
  if (v->is_array() && !v->empty() && (*v)[0].is_string()) c->server_version_ = (*v)[0];
  return c;
}

SteadyTime ElectrumClient::wait_until() const {
  const SteadyTime t = std::chrono::steady_clock::now() + timeout_;
  return limit_ && *limit_ < t ? *limit_ : t;
}

NetResult<std::string> ElectrumClient::read_line() {
  auto deadline = wait_until();
  for (;;) {
    auto nl = buffer_.find('\n', scanned_);
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      scanned_ = 0;
      return line;
    }
    scanned_ = buffer_.size();
    if (buffer_.size() > kElectrumLineLimit) return net_fail("electrum: reply too large");
    std::uint8_t buf[65536];
    auto r = stream_->read_some(buf, deadline);
    if (!r) return unexpected(r.error());
    if (*r == 0) return net_fail("electrum: connection closed");
    buffer_.append(reinterpret_cast<const char*>(buf), *r);
    deadline = wait_until();
  }
}

NetResult<std::vector<ElectrumResult>> ElectrumClient::exchange(
    const std::vector<ElectrumCall>& calls, bool as_batch) {
  std::vector<ElectrumResult> results(calls.size(), net_fail("no reply"));
  if (calls.empty()) return results;
  std::map<std::uint64_t, std::size_t> waiting;
  std::string out;
  Json batch = Json::array();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const std::uint64_t id = next_id_++;
    waiting[id] = i;
    Json req = {
        {"jsonrpc", "2.0"}, {"method", calls[i].method}, {"params", calls[i].params}, {"id", id}};
    if (as_batch) {
      batch.push_back(std::move(req));
    } else {
      out += json_compact(req);
      out += '\n';
    }
  }
  if (as_batch) out = json_compact(batch) + "\n";
  stats_.requests += calls.size();
  stats_.round_trips += 1;
  auto deadline = wait_until();
  if (auto w = stream_->write_all(out, deadline); !w) return unexpected(w.error());

  while (!waiting.empty()) {
    auto line = read_line();
    if (!line) return unexpected(line.error());
    if (line->find_first_not_of(" \t\r") == std::string::npos) continue;
    auto replies = parse_electrum_line(*line);
    if (!replies) return unexpected(replies.error());
    for (auto& r : *replies) {
      if (r.notification) continue;
      auto it = waiting.find(r.id);
      if (it == waiting.end()) return net_fail("electrum: reply to no request");
      if (r.error) {
        results[it->second] = net_fail("electrum: " + *r.error);
      } else {
        results[it->second] = std::move(r.result);
      }
      waiting.erase(it);
    }
  }
  return results;
}

NetResult<std::vector<ElectrumResult>> ElectrumClient::call_many(
    const std::vector<ElectrumCall>& calls) {
  return exchange(calls, false);
}

NetResult<std::vector<ElectrumResult>> ElectrumClient::batch(
    const std::vector<ElectrumCall>& calls) {
  return exchange(calls, true);
}

NetResult<Json> ElectrumClient::call(std::string method, Json params) {
  auto r = exchange({ElectrumCall{std::move(method), std::move(params)}}, false);
  if (!r) return unexpected(r.error());
  return std::move((*r)[0]);
}

}  // namespace tarnovell::net
