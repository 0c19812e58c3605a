// Everything a command or a desktop handler reaches: the managed states, the desktop and the
// worker pool. Made once by main; passed by reference.
#pragma once

#include "commands/app_state.h"
#include "commands/desktop.h"
#include "commands/frontend_state.h"
#include "commands/task_runtime.h"

namespace tarnovell {

struct AppContext {
  AppState& state;
  FrontendState& frontend;
  Desktop desktop;
  TaskRuntime& runtime;
};

}  // namespace tarnovell
