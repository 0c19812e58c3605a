#include "base/secure_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tarnovell {

void secure_random(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::fputs("tarnovell: the system random source failed\n", stderr);
      std::abort();
    }
    done += static_cast<std::size_t>(n);
  }
}

std::uint64_t secure_random_u64() {
  std::uint64_t v = 0;
  secure_random(std::span(reinterpret_cast<std::uint8_t*>(&v), sizeof v));
  return v;
}

}  // namespace tarnovell
