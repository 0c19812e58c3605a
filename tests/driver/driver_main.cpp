// tarnovell-driver: the real dispatcher, AppState and worker pool without a window, for tests.
// One JSON call per line on stdin, {"id": N, "cmd": NAME, "args": {...}}; one line per reply as
// it completes, {"id": N, "ok": VALUE} or {"id": N, "err": TEXT}; every event the core sends the
// page as {"event": NAME, "payload": VALUE}. With --manual-clock the throttle's waits return at
// once, move the clock and are printed as {"wait": SECONDS}, and a line {"advance": SECONDS}
// moves it between calls. --fake-biometric scripts the fingerprint reader; --fake-fingers names
// its enrolled fingers (a change shows as a new state). --widget-file names where widget.json is
// written (none by default). --hw-simulator DIR takes the simulated Ledgers served in DIR
// (tests/device) as the HID bus, --hw-deadline the bound of one device call in seconds (300).
// --update-url, --update-key and --update-exe stand in for the build's update manifest URL and
// minisign key and for the running program's path (no updates without them).
// --payjoin-loopback lets payjoin endpoints on 127.0.0.1 through (the chain server's receiver).
// End of input waits for running commands, then exits 0.
#include <sys/stat.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/data_dir.h"
#include "app/dispatcher.h"
#include "app/product.h"
#include "app/widget_snapshot.h"
#include "base/json.h"
#include "base/messages.h"
#include "base/secure.h"
#include "btc/network.h"
#include "device/sim_bus.h"
#include "net/chain/server_pins.h"
#include "net/net_context.h"
#include "net/tor/tor_control.h"
#include "net/update/update_check.h"
#include "platform/biometric.h"
#include "platform/download_dir.h"
#include "platform/secret_service.h"
#include "session/app_context.h"
#include "session/command_call.h"
#include "session/frontend_state.h"
#include "session/settings.h"
#include "session/task_runtime.h"

namespace tarnovell {
namespace {

struct Options {
  std::filesystem::path data_dir;
  std::optional<std::filesystem::path> widget_file;
  std::string network;  // for calls that do not name one
  std::string biometric;
  std::string fingers = "finger-1";  // the fake reader's enrolment state
  bool manual_clock = false;
  std::string hw_simulator;             // the simulated devices' socket directory; none: no HID bus
  std::optional<unsigned> hw_deadline;  // seconds for one device call
  net::UpdaterConfig updater;
  bool payjoin_loopback = false;  // payjoin endpoints on 127.0.0.1, for the chain server's
};

int usage() {
  std::fprintf(stderr,
               "usage: tarnovell-driver --data-dir DIR [--network NAME] "
               "[--fake-biometric ok|cancel|fail|unavailable] [--fake-fingers STATE] "
               "[--manual-clock] [--widget-file PATH] [--hw-simulator DIR] "
               "[--hw-deadline SECONDS] [--update-url URL] [--update-key KEY] "
               "[--update-exe PATH] [--payjoin-loopback]\n");
  return 2;
}

class Output {
 public:
  void line(const Json& j) { text_line(json_compact(j)); }
  void text_line(std::string_view s) { text_line({}, s, {}); }
  // One line of three pieces, so that a large answer goes out without being copied into a line.
  void text_line(std::string_view head, std::string_view body, std::string_view tail) {
    std::lock_guard g(m_);
    for (std::string_view piece : {head, body, tail})
      std::fwrite(piece.data(), 1, piece.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex m_;
};

// Counts calls not yet answered, so end of input can wait for them.
class Pending {
 public:
  void add() {
    std::lock_guard g(m_);
    ++n_;
  }
  void done() {
    std::lock_guard g(m_);
    if (--n_ == 0) cv_.notify_all();
  }
  void wait_all() {
    std::unique_lock g(m_);
    cv_.wait(g, [&] { return n_ == 0; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int n_ = 0;
};

int run(const Options& o) {
  ::umask(077);
  if (auto ok = prepare_data_dir(o.data_dir, "io.drusk.wallet"); !ok) {
    std::fprintf(stderr, "tarnovell-driver: %s\n", ok.error().display().c_str());
    return 1;
  }
  ManualClock manual;
  Clock clock = o.manual_clock ? manual.clock() : system_clock();
  net::NetContext net;
  net::load_server_pins(net, o.data_dir);
  AppState state(o.data_dir,
                 AppServices{clock, o.widget_file, [] {}, nullptr, platform::secret_service_store(),
                             platform::user_download_dir});
  {
    auto inner = state.inner.lock();
    inner->settings = load_settings(o.data_dir);
    inner->failed_unlocks = read_throttle_count(o.data_dir);
  }
  FrontendState frontend;
  Output out;
  Pending pending;
  std::recursive_mutex main_thread;  // jobs for "the main thread" run one at a time

  Desktop desktop;
  desktop.post_to_main = [&](std::function<void()> job) {
    std::lock_guard g(main_thread);
    job();
  };
  desktop.emit = [&](std::string_view name, const Json& payload) {
    Json e = Json::object();
    e["event"] = std::string(name);
    e["payload"] = payload;
    out.line(e);
  };
  desktop.refresh_menus = [] {};
  desktop.set_tray_visible = [](bool) {};
  desktop.show_main_window = [] {};
  desktop.notify = [](const Notification&) {};
  desktop.play_payment_sound = [] {};
  desktop.open_uri = [](std::string_view) {};
  desktop.request_notification_permission = [] {};

  TaskRuntime runtime(4);
  AppContext app{state, frontend, desktop, runtime, net};
  app.write_widget = [](AppState& s) { write_widget_snapshot(s); };
  if (o.biometric.empty()) {
    app.biometric = platform::fprintd_backend();
  } else {
    const bool available = o.biometric != "unavailable";
    app.biometric.available = [available] { return available; };
    app.biometric.evaluate = [&o](std::string_view,
                                  std::chrono::seconds) -> wallet::BiometricOutcome {
      if (o.biometric == "ok")
        return wallet::BiometricMatch{
            std::vector<std::uint8_t>(o.fingers.begin(), o.fingers.end())};
      if (o.biometric == "cancel") return wallet::BiometricCancelled{};
      if (o.biometric == "fail") return wallet::BiometricFailure::Failed;
      return wallet::BiometricFailure::NotAvailable;
    };
  }
  app.remove_widget = [](AppState& s, WidgetState& w) { remove_widget_snapshot(s, w); };
  if (!o.hw_simulator.empty()) app.hw.bus = testing::simulator_bus(o.hw_simulator);
  if (o.hw_deadline) app.hw.deadline = std::chrono::seconds(*o.hw_deadline);
  app.updater = o.updater;
  if (o.payjoin_loopback) app.payjoin_policy = net::AddressPolicy::GlobalOrLoopback;
  app.updater.running_version = std::string(kProductVersion);
  if (o.manual_clock) {
    app.sleep = [&out, manual](std::chrono::seconds s) mutable {
      manual.advance(s);
      Json w = Json::object();
      w["wait"] = s.count();
      out.line(w);
    };
  }

  std::string line;
  while (std::getline(std::cin, line)) {
    auto doc = parse_json_strict(line);
    // The line may carry a password.
    secure_wipe(line.data(), line.capacity());
    // {"advance": SECONDS} moves the manual clock, as time passing between calls would.
    if (o.manual_clock && doc && doc->is_object() && doc->size() == 1 &&
        (*doc)["advance"].is_number_unsigned()) {
      manual.advance(std::chrono::seconds((*doc)["advance"].get<std::int64_t>()));
      continue;
    }
    if (!doc || !doc->is_object() || !doc->contains("id") || !(*doc)["cmd"].is_string()) {
      std::fprintf(stderr, "tarnovell-driver: not a call\n");
      if (doc) wipe_json_strings(*doc);
      continue;
    }
    Json id = (*doc)["id"];
    std::string cmd = (*doc)["cmd"].get<std::string>();
    Json args = doc->contains("args") ? std::move((*doc)["args"]) : Json::object();
    wipe_json_strings(*doc);
    // --network names the network of a new wallet when the call does not.
    if (!o.network.empty() && args.is_object() && !args.contains("network") &&
        (cmd == "create_wallet" || cmd == "restore_wallet"))
      args["network"] = o.network;
    pending.add();
    auto answer = [&out, &pending, id](CommandReply r) {
      // {"id":…,"ok"|"err":…}, the answer spliced in as the command wrote it.
      const std::string head = "{\"id\":" + json_compact(id) + (r.ok ? ",\"ok\":" : ",\"err\":");
      if (r.text)
        out.text_line(head, *r.text, "}");
      else
        out.text_line(head, json_compact(r.value), "}");
      pending.done();
    };
    std::lock_guard g(main_thread);
    if (!dispatch_command(app, BridgeCall{cmd, std::move(args), answer})) {
      answer(
          CommandReply::failure(AppError::message(fill_text(msg::CommandUnknown, "command", cmd))));
    }
  }
  pending.wait_all();
  net::stop_tor(net.tor);
  return 0;
}

}  // namespace
}  // namespace tarnovell

int main(int argc, char** argv) {
  tarnovell::Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--data-dir") {
      const char* v = value();
      if (!v) return tarnovell::usage();
      o.data_dir = v;
    } else if (a == "--network") {
      const char* v = value();
      if (!v) return tarnovell::usage();
      o.network = v;
    } else if (a == "--fake-biometric") {
      const char* v = value();
      if (!v) return tarnovell::usage();
      o.biometric = v;
      if (o.biometric != "ok" && o.biometric != "cancel" && o.biometric != "fail" &&
          o.biometric != "unavailable")
        return tarnovell::usage();
    } else if (a == "--fake-fingers") {
      const char* v = value();
      if (!v) return tarnovell::usage();
      o.fingers = v;
    } else if (a == "--update-url" || a == "--update-key" || a == "--update-exe") {
      const char* v = value();
      if (!v) return tarnovell::usage();
      if (a == "--update-url") o.updater.manifest_url = v;
      if (a == "--update-key") o.updater.public_key = v;
      if (a == "--update-exe") {
        // As /proc/self/exe names it: the file this run started from, whatever links change.
        std::error_code ec;
        auto started = std::filesystem::canonical(v, ec);
        o.updater.executable = ec ? std::filesystem::path(v) : started;
      }
    } else if (a == "--widget-file") {
      const char* v = value();
      if (!v) return tarnovell::usage();
      o.widget_file = v;
    } else if (a == "--hw-simulator") {
      const char* v = value();
      if (!v) return tarnovell::usage();
      o.hw_simulator = v;
    } else if (a == "--hw-deadline") {
      const char* v = value();
      if (!v) return tarnovell::usage();
      o.hw_deadline = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
    } else if (a == "--manual-clock") {
      o.manual_clock = true;
    } else if (a == "--payjoin-loopback") {
      o.payjoin_loopback = true;
    } else {
      return tarnovell::usage();
    }
  }
  if (o.data_dir.empty()) return tarnovell::usage();
  return tarnovell::run(o);
}
