// Drives write_file_atomic from its own process, for the crash and syscall-order tests.
//   atomic_write_tool once <target> <text>
//   atomic_write_tool loop <target> <size>   rewrites target forever, alternating two contents
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/atomic_file.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  std::string_view mode = argv[1];
  const char* target = argv[2];
  if (mode == "once")
    return tarnovell::write_file_atomic(target, std::string_view(argv[3])) ? 0 : 1;
  if (mode == "loop") {
    std::size_t size = std::strtoul(argv[3], nullptr, 10);
    const std::string a(size, 'a'), b(size, 'b');
    for (unsigned long i = 0;; ++i) {
      if (!tarnovell::write_file_atomic(target, i % 2 ? b : a)) return 1;
    }
  }
  return 2;
}
