// The tarnovell executable: the window program on the system's USB HID bus.

#include "app/process_guard.h"
#include "app/program.h"
#include "base/heap.h"
#include "hw/hidapi_bus.h"

int main(int argc, char** argv) {
  using namespace tarnovell;
  limit_heap_arenas();
#ifdef NDEBUG
  forbid_core_dumps();
#endif
  return run_program(argc, argv, hw::hidapi_bus());
}
