#include "output.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

namespace tarnovell::tor {

void say(std::string_view line) {
  static std::mutex stdout_lock;
  std::string whole(line);
  whole.push_back('\n');
  std::lock_guard<std::mutex> hold(stdout_lock);
  std::string_view rest = whole;
  while (!rest.empty()) {
    ssize_t r = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(r));
  }
}

}  // namespace tarnovell::tor
