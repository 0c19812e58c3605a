// A data folder with the services of the application, as the window's commands see them, whose
// calls come over the bridge while every freed block is searched. Included by exactly one file
// of a test program of its own, since the watch replaces the allocation functions.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "net/net_context.h"
#include "platform/bridge_message.h"
#include "session/app_context.h"
#include "session/app_state.h"
#include "session/frontend_state.h"
#include "session/task_runtime.h"
#include "support/freed_memory_watch.h"
#include "support/memory_secret_store.h"
#include "support/task_pool_wait.h"
#include "support/temp_dir.h"

namespace tarnovell::testing {

struct BridgeWipeShell {
  TempDir dir;
  MemorySecretStore secrets;
  ManualClock clock;
  AppState state{dir.path(),
                 AppServices{clock.clock(), std::nullopt, {}, nullptr, secrets.store()}};

  // One message from the page, read and run while every freed block is searched for needles,
  // none of which may stay in the message's own text; the worker pool is stopped inside, so that
  // its last frees are searched too. At least `min_frees` blocks are freed meanwhile, so that the
  // watch saw the command work.
  CommandReply call(std::string text, std::vector<std::string> needles, int min_frees = 100) {
    FrontendState frontend;
    net::NetContext net;
    auto runtime = std::make_unique<TaskRuntime>(2);
    AppContext app{state, frontend, Desktop{}, *runtime, net};
    auto& watch = freed_memory_watch;
    watch.needles = std::move(needles);
    watch.frees = 0;
    watch.dirty = 0;
    // The reply channel of the call.
    std::mutex m;
    std::condition_variable cv;
    std::optional<CommandReply> reply;
    std::string sent;
    sent.reserve(1 << 20);  // read after the watch, so never grown inside it
    watch.watching = true;
    {
      auto message = platform::read_bridge_message(text);
      EXPECT_TRUE(message);
      for (const auto& n : watch.needles)
        EXPECT_EQ(text.find(n), std::string::npos) << "the message text is overwritten";
      auto channel = [&](CommandReply r) {
        std::lock_guard g(m);
        reply = std::move(r);
        cv.notify_all();
      };
      EXPECT_TRUE(
          dispatch_command(app, BridgeCall{message->cmd, std::move(message->args), channel}));
      std::unique_lock l(m);
      await_tasks(
          cv, l, [&] { return reply.has_value(); }, "the command's reply");
      // As the window hands it to the page: the reply's text, dropped once sent.
      SecureString out = platform::bridge_reply_text(std::move(*reply));
      sent.assign(out.data());
    }
    finish_tasks(runtime, "the command's last tasks");
    watch.watching = false;
    EXPECT_GT(watch.frees, min_frees);
    Json answer = Json::parse(sent);
    return CommandReply{answer["ok"].get<bool>(), std::move(answer["value"]), nullptr};
  }
};

}  // namespace tarnovell::testing
