// What the process does at start-up so that its secrets stay in it.
#pragma once

namespace tarnovell {

// No core file (soft and hard limit 0), and not dumpable: no core even where a handler asks for
// one, no ptrace attach and no /proc/<pid>/mem for other processes of the same user. The release
// build calls it first thing; debug builds keep cores for debugging.
void forbid_core_dumps();

}  // namespace tarnovell
