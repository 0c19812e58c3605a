// A walk over an account's unspent outputs in the order the wallet engine lists them. The list is
// taken on the first step, so one walk costs one listing; the wallet must not change during it
// (the caller holds the account wallet's lock throughout). A cursor serves one walk of one wallet.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/wallet.h"

namespace tarnovell::wallet {

class CoinCursor {
 public:
  // The next unspent output, or nullptr once the walk is done.
  const engine::LocalOutput* next(const engine::Wallet& wallet) {
    if (!unspent_) unspent_ = wallet.list_unspent();
    return position_ < unspent_->size() ? &(*unspent_)[position_++] : nullptr;
  }
  // The engine's whole list of unspent outputs, taken now if the walk has not begun.
  const std::vector<engine::LocalOutput>& listed(const engine::Wallet& wallet) {
    if (!unspent_) unspent_ = wallet.list_unspent();
    return *unspent_;
  }
  // Position in the engine's list of unspent outputs.
  std::size_t position() const { return position_; }

  // The address of a coin's script, by `encode` (script to text): the walk goes by keychain and
  // index, so the coins of one script come together and each script is encoded once.
  template <class Encode>
  const std::string& address_of(const btc::Script& script, Encode encode) {
    if (!address_ || address_->first != script) address_.emplace(script, encode(script));
    return address_->second;
  }

 private:
  std::optional<std::vector<engine::LocalOutput>> unspent_;
  std::size_t position_ = 0;
  std::optional<std::pair<btc::Script, std::string>> address_;
};

}  // namespace tarnovell::wallet
