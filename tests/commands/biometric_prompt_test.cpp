#include "commands/session/biometric_prompt.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tarnovell;
using namespace tarnovell::commands;

TEST(TouchIdPrompt, ReasonFollowsTheLanguageSetting) {
  ManualClock clock;
  AppState state{std::filesystem::temp_directory_path(),
                 AppServices{clock.clock(), {}, {}, {}, {}}};
  std::string asked;
  wallet::BiometricBackend backend;
  backend.evaluate = [&](std::string_view reason, std::chrono::seconds) {
    asked = reason;
    // The prompt must not hold inner while it waits.
    state.inner.lock()->last_activity = clock.clock().now();
    return wallet::BiometricOutcome{wallet::BiometricCancelled{}};
  };
  struct Case {
    std::optional<std::string> language;
    wallet::BiometricPurpose purpose;
    const char* reason;
  };
  const Case cases[] = {
      {std::nullopt, wallet::BiometricPurpose::Unlock, "deine Wallet entsperren"},
      {"de", wallet::BiometricPurpose::Enable,
       "Entsperren per Fingerabdruck für deine Wallet einschalten"},
      {"en", wallet::BiometricPurpose::Unlock, "unlock your wallet"},
      {"en", wallet::BiometricPurpose::Enable, "turn on fingerprint unlock for your wallet"},
  };
  for (const auto& c : cases) {
    state.inner.lock()->settings.language = c.language;
    auto out = biometric_prompt(state, backend, c.purpose);
    EXPECT_TRUE(std::holds_alternative<wallet::BiometricCancelled>(out));
    EXPECT_EQ(asked, c.reason);
  }
}
