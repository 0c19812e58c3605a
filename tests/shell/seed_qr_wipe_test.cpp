// The SeedQR over the bridge leaves no copy of the password, the phrase or its digits in memory
// the program frees: unlocked, then asked for the image, through the dispatcher with a real
// vault. Its own program, since it replaces the allocation functions.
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
#include "support/task_pool_wait.h"
#include "support/temp_dir.h"
#include "wallet/test_phrase.h"
#include "wallet/vault_file.h"

namespace {

using namespace tarnovell;

const std::string kPassword = "mein-geheimes-seedqr-passwort";
// A vector of the SeedQR format: the phrase and its digits.
const std::string kPhrase =
    "forum undo fragile fade shy sign arrest garment culture tube off merit";
const std::string kDigits = "073318950739065415961602009907670428187212261116";

struct Reply {
  std::mutex m;
  std::condition_variable cv;
  std::optional<CommandReply> value;
};

struct Shell {
  tarnovell::testing::TempDir dir;
  tarnovell::testing::MemorySecretStore secrets;
  ManualClock clock;
  AppState state{dir.path(),
                 AppServices{clock.clock(), std::nullopt, {}, nullptr, secrets.store()}};

  // One message from the page, read and run while every freed block is searched for needles.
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
      auto channel = [&reply](CommandReply r) {
        std::lock_guard g(reply.m);
        reply.value = std::move(r);
        reply.cv.notify_all();
      };
      EXPECT_TRUE(
          dispatch_command(app, BridgeCall{message->cmd, std::move(message->args), channel}));
      std::unique_lock l(reply.m);
      tarnovell::testing::await_tasks(
          reply.cv, l, [&] { return reply.value.has_value(); }, "the command's reply");
      // As the window hands it to the page: the reply's text, dropped once sent.
      SecureString out = platform::bridge_reply_text(std::move(*reply.value));
      sent.assign(out.data());
    }
    tarnovell::testing::finish_tasks(runtime, "the command's last tasks");
    watch.watching = false;
    EXPECT_GT(watch.frees, 50);
    Json answer = Json::parse(sent);
    return CommandReply{answer["ok"].get<bool>(), std::move(answer["value"]), std::nullopt};
  }
};

}  // namespace

TEST(SeedQrWipe, ImageOverTheBridgeLeavesNoPasswordPhraseOrDigitsInFreedMemory) {
  Shell shell;
  ASSERT_TRUE(wallet::write_vault_file(shell.dir.path() / wallet::kVaultFile,
                                       tarnovell::testing::secret(kPhrase), kPassword,
                                       btc::Network::Regtest));
  auto unlocked = shell.call(R"({"cmd":"unlock","args":{"password":")" + kPassword + R"("}})",
                             {kPassword, "forum undo"});
  ASSERT_TRUE(unlocked.ok) << unlocked.value.dump();
  auto r = shell.call(R"({"cmd":"seed_qr","args":{"password":")" + kPassword + R"("}})",
                      {kPassword, "forum undo", "undo fragile", kDigits, kDigits.substr(20, 16)});
  ASSERT_TRUE(r.ok) << r.value.dump();
  const std::string image = r.value.get<std::string>();
  EXPECT_EQ(image.rfind("data:image/svg+xml;base64,", 0), 0u);
  EXPECT_EQ(tarnovell::testing::freed_memory_watch.dirty, 0);
  // The image is the phrase as a QR: asked again, not a piece of its text is left behind.
  auto again = shell.call(R"({"cmd":"seed_qr","args":{"password":")" + kPassword + R"("}})",
                          {kPassword, image.substr(image.size() / 2, 48)});
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.value, image);
  EXPECT_EQ(tarnovell::testing::freed_memory_watch.dirty, 0);
}
