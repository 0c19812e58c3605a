#include "output.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

namespace tarnovell::tor {

namespace {

std::mutex stdout_lock;

void write_line(std::string_view line) {
  std::string whole(line);
  whole.push_back('\n');
  std::string_view rest = whole;
  while (!rest.empty()) {
    ssize_t r = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(r));
  }
}

}  // namespace

void say(std::string_view line) {
  std::lock_guard<std::mutex> hold(stdout_lock);
  write_line(line);
}

void say_last(std::string_view line, int status) {
  stdout_lock.lock();
  write_line(line);
  ::_exit(status);
}

}  // namespace tarnovell::tor
