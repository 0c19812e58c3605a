// A password sent over the bridge, and the phrase of the vault it opens or restores, leave no
// copy in memory the program frees: the page's message read as the window reads it, then the
// command through the dispatcher with a real vault and wallet. Its own program, since it replaces
// the allocation functions.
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

// A data folder with the services of the application, as the window's commands see them.
struct Shell {
  tarnovell::testing::TempDir dir;
  tarnovell::testing::MemorySecretStore secrets;
  ManualClock clock;
  AppState state{dir.path(),
                 AppServices{clock.clock(), std::nullopt, {}, nullptr, secrets.store()}};

  // One message from the page, read and run while every freed block is searched for needles;
  // the worker pool is stopped inside, so that its last frees are searched too.
  CommandReply call(std::string text, std::vector<std::string> needles) {
    FrontendState frontend;
    auto runtime = std::make_unique<TaskRuntime>(2);
    AppContext app{state, frontend, Desktop{}, *runtime};
    auto& watch = tarnovell::testing::freed_memory_watch;
    watch.needles = std::move(needles);
    watch.frees = 0;
    watch.dirty = 0;
    Reply reply;
    std::string sent;
    sent.reserve(1 << 20);  // read after the watch, so never grown inside it
    watch.watching = true;
    {
      auto message = platform::read_bridge_message(text);
      EXPECT_TRUE(message);
      for (const auto& n : watch.needles)
        EXPECT_EQ(text.find(n), std::string::npos) << "the message text is overwritten";
      auto channel = [&reply](CommandReply r) {
        std::lock_guard g(reply.m);
        reply.value = std::move(r);
        reply.cv.notify_all();
      };
      EXPECT_TRUE(
          dispatch_command(app, BridgeCall{message->cmd, std::move(message->args), channel}));
      std::unique_lock l(reply.m);
      reply.cv.wait(l, [&] { return reply.value.has_value(); });
      // As the window hands it to the page: the reply's text, dropped once sent.
      SecureString out = platform::bridge_reply_text(std::move(*reply.value));
      sent.assign(out.data());
    }
    runtime.reset();
    watch.watching = false;
    EXPECT_GT(watch.frees, 100);
    Json answer = Json::parse(sent);
    return CommandReply{answer["ok"].get<bool>(), std::move(answer["value"]), std::nullopt};
  }
};

}  // namespace

TEST(BridgeWipe, UnlockOverTheBridgeLeavesNoPasswordOrPhraseInFreedMemory) {
  Shell shell;
  ASSERT_TRUE(wallet::write_vault_file(shell.dir.path() / wallet::kVaultFile,
                                       tarnovell::testing::secret(tarnovell::testing::kAbandon),
                                       kPassword, btc::Network::Regtest));
  auto r = shell.call(R"({"cmd":"unlock","args":{"password":")" + kPassword + R"("}})",
                      {kPassword, "abandon abandon"});
  EXPECT_TRUE(r.ok) << r.value.dump();
  EXPECT_TRUE(shell.state.inner.lock()->wallet.has_value());
  EXPECT_EQ(tarnovell::testing::freed_memory_watch.dirty, 0);
}

// The phrase typed into the page, as it arrives: words with a capital and extra spaces.
TEST(BridgeWipe, RestoreOverTheBridgeLeavesNoPasswordOrPhraseInFreedMemory) {
  Shell shell;
  const std::string typed = "Abandon  " + std::string(tarnovell::testing::kAbandon.substr(8));
  auto r = shell.call(R"({"cmd":"restore_wallet","args":{"phrase":")" + typed +
                          R"(","passphrase":"geheimer-zusatz","password":")" + kPassword +
                          R"(","network":"regtest"}})",
                      {kPassword, "abandon abandon", "bandon  abandon", "geheimer-zusatz"});
  EXPECT_TRUE(r.ok) << r.value.dump();
  EXPECT_TRUE(shell.state.inner.lock()->wallet.has_value());
  EXPECT_EQ(tarnovell::testing::freed_memory_watch.dirty, 0);
}

// The phrase is the reply here: neither the dispatcher nor the window's text of the reply leaves
// a copy.
TEST(BridgeWipe, RevealedPhraseLeavesNoCopyInFreedMemory) {
  Shell shell;
  ASSERT_TRUE(wallet::write_vault_file(shell.dir.path() / wallet::kVaultFile,
                                       tarnovell::testing::secret(tarnovell::testing::kAbandon),
                                       kPassword, btc::Network::Regtest));
  ASSERT_TRUE(
      shell.call(R"({"cmd":"unlock","args":{"password":")" + kPassword + R"("}})", {kPassword}).ok);
  auto r = shell.call(R"({"cmd":"reveal_mnemonic","args":{"password":")" + kPassword + R"("}})",
                      {kPassword, "abandon abandon", "abandon\",\"abandon"});
  ASSERT_TRUE(r.ok) << r.value.dump();
  EXPECT_EQ(r.value.size(), 12u);
  EXPECT_EQ(tarnovell::testing::freed_memory_watch.dirty, 0);
}
