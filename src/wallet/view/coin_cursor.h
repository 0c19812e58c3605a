// A walk over an account's unspent outputs in the order the wallet engine lists them, one at a
// time; the wallet must not change during it (the caller holds the account wallet's lock
// throughout). A cursor serves one walk of one wallet.
#pragma once

#include <cstddef>
#include <optional>

#include "engine/wallet.h"

namespace tarnovell::wallet {

class CoinCursor {
 public:
  // The next unspent output, or nullptr once the walk is done. Valid until the next step.
  const engine::OwnCoin* next(const engine::Wallet& wallet) {
    if (!from_) return nullptr;
    from_ = wallet.next_unspent(*from_, current_);
    if (!from_) return nullptr;
    engine::add_to_balance(walked_, current_, wallet.tip().height);
    return &current_;
  }
  // The balance of the outputs walked so far: once the walk is done, the wallet's, without a
  // second walk over every coin.
  const engine::Balance& walked() const { return walked_; }

 private:
  // Each step is written over the last: a copy of every coin cost the view a sixth of its time.
  engine::OwnCoin current_{};
  std::optional<std::size_t> from_ = 0;
  engine::Balance walked_;
};

}  // namespace tarnovell::wallet
