// The sidecar program: start-up, the output protocol, the accept loops and the end of life.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnovell::tor {

inline constexpr std::string_view kUsageLine =
    "ERROR usage: tarnovell-tor --state <dir> --cache <dir>";

// The argument after the first one exactly equal to option; nullopt when option is absent or last.
std::optional<std::string> arg(const std::vector<std::string>& args, std::string_view option);

// Runs the sidecar with its arguments (without the program name). Never returns: it exits with
// status 2 on bad usage, 1 when start-up fails or Tor ends, 0 when standard input ends.
[[noreturn]] void run_sidecar(const std::vector<std::string>& args);

}  // namespace tarnovell::tor
