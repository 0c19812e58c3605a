#include "base/secure.h"

#include <string.h>

namespace tarnovell {

void secure_wipe(void* p, std::size_t n) {
  if (p && n) explicit_bzero(p, n);
}

}  // namespace tarnovell
