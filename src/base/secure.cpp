#include "base/secure.h"

#include <string.h>
#include <sys/mman.h>

namespace tarnovell {

void secure_wipe(void* p, std::size_t n) {
  if (p && n) explicit_bzero(p, n);
}

void secure_lock(const void* p, std::size_t n) {
  if (p && n) (void)::mlock(p, n);
}

}  // namespace tarnovell
