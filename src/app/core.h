// Everything a command or a desktop handler reaches: the managed states, the desktop and the
// worker pool. Made once by main; passed by reference.
#pragma once

#include "app/app_state.h"
#include "app/task_runtime.h"
#include "platform/desktop.h"

namespace tarnovell {

struct Core {
  AppState& state;
  Mac& mac;
  platform::Desktop desktop;
  TaskRuntime& runtime;
};

}  // namespace tarnovell
