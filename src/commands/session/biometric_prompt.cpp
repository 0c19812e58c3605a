#include "commands/session/biometric_prompt.h"

namespace tarnovell::commands {

wallet::BiometricCheck biometric_prompt(AppState& state, const wallet::BiometricBackend& backend,
                                        wallet::BiometricPurpose purpose) {
  bool english;
  {
    auto inner = state.inner.lock();
    english = inner->settings.language == "en";
  }
  return wallet::touch_id_evaluate(backend, wallet::biometric_reason(purpose, english));
}

}  // namespace tarnovell::commands
