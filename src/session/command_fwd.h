// What a command's declaration names, declared only: the context it reaches, its reply and the
// session state it may pass on. The file of a body includes session/app_context.h and
// session/command_call.h as well.
#pragma once

#include "base/json_fwd.h"

namespace tarnovell {

struct AppContext;
struct AppInner;
struct AppState;
struct Clock;
struct CommandReply;

}  // namespace tarnovell
