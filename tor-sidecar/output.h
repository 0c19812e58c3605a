// The sidecar's only channel to the application: whole lines on standard output.
#pragma once

#include <string_view>

namespace tarnovell::tor {

// Writes line + "\n" to standard output in one piece under a process-wide lock, so lines from
// different threads never mix. A failed write is ignored.
void say(std::string_view line);

// Writes line as say() does and ends the process with status while still holding the lock, so no
// other thread's line can follow the last one.
[[noreturn]] void say_last(std::string_view line, int status);

}  // namespace tarnovell::tor
