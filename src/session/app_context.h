// Everything a command or a desktop handler reaches: the managed states, the desktop, the worker
// pool and the network's context. Made once by main; passed by reference. What it holds by
// reference is only declared here: a file that reaches into a state includes that state's header.
#pragma once

#include <chrono>
#include <functional>

#include "hw/device_call.h"
#include "net/transport/http_client.h"
#include "net/update/update_check.h"
#include "session/desktop.h"
#include "wallet/vault/biometric.h"

namespace tarnovell::net {
struct NetContext;
}  // namespace tarnovell::net

namespace tarnovell {

struct AppInner;
struct AppState;
struct FrontendState;
class TaskRuntime;
struct WidgetState;

struct AppContext {
  AppState& state;
  FrontendState& frontend;
  Desktop desktop;
  TaskRuntime& runtime;
  // Tor, the server pins, the tunnel, the Esplora fallback and the price memo.
  net::NetContext& net;
  // Rewrites widget.json from the session; the shell's writer. Takes `inner` itself: called
  // holding neither it nor `widget`.
  std::function<void(AppState&)> write_widget = {};
  // The fingerprint reader; without one every check answers "not available".
  wallet::BiometricBackend biometric = {};
  // Deletes widget.json and asks the widget to reload; the shell's. Called with widget held.
  std::function<void(AppState&, WidgetState&)> remove_widget = {};
  // The throttle's wait; empty = the thread sleeps.
  std::function<void(std::chrono::seconds)> sleep = {};
  // The USB HID bus of the hardware signers; without one no device is found.
  hw::HwContext hw = {};
  // Where updates come from and which installation they replace; empty: no updates here.
  net::UpdaterConfig updater = {};
  // Which addresses a payjoin endpoint may have; loopback only for tests.
  net::AddressPolicy payjoin_policy = net::AddressPolicy::GlobalOnly;
};

}  // namespace tarnovell
