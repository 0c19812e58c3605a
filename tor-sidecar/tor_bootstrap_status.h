// tor's bootstrap reports, as STATUS_CLIENT events and the answer to GETINFO
// status/bootstrap-phase carry them, and the watch that follows one bootstrap to its outcome.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tor_client.h"

namespace tarnovell::tor {

struct BootstrapReport {
  std::uint32_t percent = 0;  // PROGRESS=, 0 to 100
  bool done = false;          // TAG=done
  bool warn = false;          // a WARN report whose RECOMMENDATION is to tell the user
  std::string warning;        // WARNING=, one line of UTF-8 without control characters
  std::string reason;         // REASON=, likewise
};

// The report in text ("... NOTICE BOOTSTRAP PROGRESS=53 TAG=... ..."), its arguments read as
// keywords or quoted strings; nullopt for anything else or a PROGRESS that is not 0 to 100.
std::optional<BootstrapReport> parse_bootstrap_report(std::string_view text);

// A report as a status: ready at 100 with TAG=done.
BootstrapStatus status_of(const BootstrapReport& report);

// One bootstrap from the moment tor may reach the network. It fails, once, at the first report
// that tor wants shown to the user or when the percentage has not risen for the stall limit; it
// is over when tor is ready. Reports keep flowing after a failure, so a recovery shows.
class BootstrapWatch {
 public:
  using Clock = std::chrono::steady_clock;

  BootstrapWatch(Clock::duration stall_limit, Clock::time_point now)
      : stall_limit_(stall_limit), risen_at_(now) {}

  // The status for a report, with the failure on the report that fails the bootstrap.
  BootstrapStatus take(const BootstrapReport& report, Clock::time_point now);
  // While the bootstrap runs: when it will count as stalled.
  std::optional<Clock::time_point> stall_at() const;
  // The failure status for a stall that stall_at announced; ends the watch.
  BootstrapStatus stalled();

 private:
  Clock::duration stall_limit_;
  Clock::time_point risen_at_;
  std::uint32_t highest_ = 0;
  std::uint32_t last_ = 0;
  std::string last_warning_;
  bool over_ = false;
};

}  // namespace tarnovell::tor
