// The wallet view's reply text as last written for an account wallet, with what it was written
// from: a view asked again with nothing changed (a sync that brought nothing new, the page
// reading its stored view, a switch back to the account) is answered without building it again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wallet/accounts/account.h"
#include "wallet/accounts/labels.h"

namespace tarnovell::wallet {

struct KeptViewText {
  std::uint64_t revision = 0;  // the engine wallet's
  Account shown;               // the record the view showed
  Account opened;              // the account wallet's own, whose kind the view follows
  std::uint32_t fingerprint = 0;
  LabelEntries labels;
  // None until a view was written. Not const: the next text is written into its storage when
  // no reply holds it any more.
  std::shared_ptr<std::string> text;
};

}  // namespace tarnovell::wallet
