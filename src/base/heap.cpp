#include "base/heap.h"

#include <malloc.h>

namespace tarnovell {

void limit_heap_arenas() {
  (void)::mallopt(M_ARENA_MAX, 1);
}

void release_free_heap() {
  (void)::malloc_trim(0);
}

}  // namespace tarnovell
