// The sidecar's only channel to the application: whole lines on standard output.
#pragma once

#include <string_view>

namespace tarnovell::tor {

// Writes line + "\n" to standard output in one piece under a process-wide lock, so lines from
// different threads never mix. A failed write is ignored.
void say(std::string_view line);

}  // namespace tarnovell::tor
