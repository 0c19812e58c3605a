// tor's bootstrap status reports, as STATUS_CLIENT events and the answer to GETINFO
// status/bootstrap-phase carry them.
#pragma once

#include <optional>
#include <string_view>

#include "tor_client.h"

namespace tarnovell::tor {

// The report in text ("... BOOTSTRAP PROGRESS=53 TAG=... ..."), with the percentage as tor
// wrote it; nullopt for anything else.
std::optional<BootstrapStatus> parse_bootstrap_status(std::string_view text);

}  // namespace tarnovell::tor
