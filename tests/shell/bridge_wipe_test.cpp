// A password sent over the bridge, and the phrase of the vault it opens, leave no copy in memory
// the program frees: the page's message read as the window reads it, then `unlock` through the
// dispatcher with a real vault and wallet. Its own program, since it replaces the allocation
// functions.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/dispatcher.h"
#include "commands/app_context.h"
#include "platform/bridge_message.h"
#include "support/freed_memory_watch.h"
#include "support/memory_secret_store.h"
#include "support/temp_dir.h"
#include "wallet/test_phrase.h"
#include "wallet/vault_file.h"

namespace {

using namespace tarnovell;

const std::string kPassword = "mein-geheimes-bruecken-passwort";

// The reply channel of one call, waited on by the test.
struct Reply {
  std::mutex m;
  std::condition_variable cv;
  std::optional<CommandReply> value;
};

}  // namespace

TEST(BridgeWipe, UnlockOverTheBridgeLeavesNoPasswordOrPhraseInFreedMemory) {
  tarnovell::testing::TempDir dir;
  tarnovell::testing::MemorySecretStore secrets;
  ManualClock clock;
  ASSERT_TRUE(wallet::write_vault_file(dir.path() / wallet::kVaultFile,
                                       tarnovell::testing::secret(tarnovell::testing::kAbandon),
                                       kPassword, btc::Network::Regtest));
  AppState state(dir.path(),
                 AppServices{clock.clock(), std::nullopt, {}, nullptr, secrets.store()});
  FrontendState frontend;
  auto runtime = std::make_unique<TaskRuntime>(2);
  AppContext app{state, frontend, Desktop{}, *runtime};
  std::string text = R"({"cmd":"unlock","args":{"password":")" + kPassword + R"("}})";

  auto& watch = tarnovell::testing::freed_memory_watch;
  watch.needles = {kPassword, "abandon abandon"};
  Reply reply;
  watch.watching = true;
  {
    auto message = platform::read_bridge_message(text);
    ASSERT_TRUE(message);
    EXPECT_EQ(text.find(kPassword), std::string::npos) << "the message text is overwritten";
    auto channel = [&reply](CommandReply r) {
      std::lock_guard g(reply.m);
      reply.value = std::move(r);
      reply.cv.notify_all();
    };
    ASSERT_TRUE(dispatch_command(app, BridgeCall{message->cmd, std::move(message->args), channel}));
    std::unique_lock l(reply.m);
    reply.cv.wait(l, [&] { return reply.value.has_value(); });
    EXPECT_TRUE(reply.value->ok) << reply.value->value.dump();
  }
  runtime.reset();  // the worker's last frees are searched too
  watch.watching = false;
  EXPECT_TRUE(state.inner.lock()->wallet.has_value());
  EXPECT_GT(watch.frees, 100);
  EXPECT_EQ(watch.dirty, 0);
}
