#include "sidecar.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "credentials.h"
#include "http_proxy.h"
#include "output.h"
#include "permit_pool.h"
#include "socket_io.h"
#include "socks_proxy.h"
#include "tor_client.h"

namespace tarnovell::tor {

namespace {

constexpr int kConnectionPermits = 64;

using Session = std::function<void(Fd)>;

// Serves one listener for ever: loopback peers only, each connection on its own thread while it
// holds one of the shared permits; anything over the cap is closed at once.
[[noreturn]] void accept_loop(const Listener& listener, PermitPool& pool, const Session& session) {
  for (;;) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    Fd conn(::accept4(listener.fd.get(), reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC));
    if (!conn) continue;
    if (!is_loopback_peer(peer) || !pool.try_take()) continue;
    try {
      std::thread([&pool, &session, c = std::move(conn)]() mutable {
        try {
          session(std::move(c));
        } catch (...) {
          // A failure inside one connection ends only that connection.
        }
        pool.give_back();
      }).detach();
    } catch (...) {
      pool.give_back();
    }
  }
}

void progress_task(std::shared_ptr<TorClient> client) {
  std::uint32_t last = 0;
  while (auto status = tor_next_status(*client)) {
    if (status->percent != last) {
      last = status->percent;
      say("PROGRESS " + std::to_string(last));
    }
    if (status->ready) say("READY");
  }
}

void bootstrap_task(std::shared_ptr<TorClient> client) {
  auto done = tor_bootstrap(*client);
  if (!done) say("ERROR " + done.error());
}

// Standard input is the sidecar's lifeline: its end ends the process at once.
[[noreturn]] void stdin_watch() {
  char buf[64];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ::_exit(0);
  }
}

// Proxies in front of a dead Tor would fail every connect while the application still
// believes Tor is usable; saying so and leaving lets the application see it.
[[noreturn]] void end_watch(std::shared_ptr<TorClient> client) {
  std::string reason = tor_wait_ended(*client);
  say("ERROR " + reason);
  ::_exit(1);
}

[[noreturn]] void fail_start(const std::string& text) {
  say("ERROR " + text);
  std::exit(1);
}

}  // namespace

std::optional<std::string> arg(const std::vector<std::string>& args, std::string_view option) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == option) {
      if (i + 1 < args.size()) return args[i + 1];
      return std::nullopt;
    }
  }
  return std::nullopt;
}

void run_sidecar(const std::vector<std::string>& args) {
  ::signal(SIGPIPE, SIG_IGN);

  auto state_dir = arg(args, "--state");
  auto cache_dir = arg(args, "--cache");
  if (!state_dir || !cache_dir) {
    say(kUsageLine);
    std::exit(2);
  }

  auto http = bind_loopback_listener();
  if (!http) fail_start(http.error());
  auto socks = bind_loopback_listener();
  if (!socks) fail_start(socks.error());

  const std::string password = make_proxy_password();
  const std::string credential = http_credential(password);

  auto config = tor_config_from_dirs(*state_dir, *cache_dir);
  if (!config) fail_start(config.error());
  auto created = tor_create(*config);
  if (!created) fail_start(created.error());
  std::shared_ptr<TorClient> client = std::move(*created);

  say("PORT " + std::to_string(http->port) + " " + password);
  say("SOCKS " + std::to_string(socks->port));

  std::thread(progress_task, client).detach();
  std::thread(bootstrap_task, client).detach();
  std::thread(stdin_watch).detach();
  std::thread(end_watch, client).detach();

  // These live in this frame for the life of the process: it never returns.
  PermitPool pool(kConnectionPermits);
  const Session socks_session_fn = [client, &password](Fd c) {
    socks_session(std::move(c), *client, password);
  };
  const Session http_session_fn = [client, &credential](Fd c) {
    http_connect_session(std::move(c), *client, credential);
  };
  std::thread([&] { accept_loop(*socks, pool, socks_session_fn); }).detach();
  accept_loop(*http, pool, http_session_fn);
}

}  // namespace tarnovell::tor
