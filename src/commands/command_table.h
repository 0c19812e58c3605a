// The table of the core's commands, by concern: every command whose body lives in this library,
// in name order. The shell adds its own few and dispatches through both.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "session/app_context.h"
#include "session/command_call.h"

namespace tarnovell::commands {

enum class CommandRun { main_thread, task };

// The body of a command; null while the subsystem that answers it is not built yet (the call
// then fails with a text naming the command).
using CommandBody = CommandReply (*)(AppContext&, const Json& args);

struct CommandEntry {
  std::string_view name;
  CommandRun run;
  CommandBody body;
};

inline constexpr std::size_t kCoreCommandCount = 65;

// The core's commands, in name order.
const std::array<CommandEntry, kCoreCommandCount>& core_commands();

}  // namespace tarnovell::commands
