#include "commands/touch_id_prompt.h"

namespace tarnovell::commands {

wallet::TouchIdOutcome touch_id_prompt(AppState& state, const wallet::BiometricBackend& backend,
                                       wallet::TouchIdPurpose purpose) {
  bool english;
  {
    auto inner = state.inner.lock();
    english = inner->settings.language == "en";
  }
  return wallet::touch_id_evaluate(backend, wallet::touch_id_reason(purpose, english));
}

}  // namespace tarnovell::commands
