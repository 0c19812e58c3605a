// The receive command: an address of the active account's external chain, its payment link with
// an optional amount, the link's QR image and the address's label.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "base/app_error.h"
#include "session/command_fwd.h"
#include "wallet/accounts/account_wallet.h"

namespace tarnovell::commands {

// Unused revealed addresses beyond which `fresh` reveals no further one.
inline constexpr std::uint32_t kUnusedAddressGap = 20;

CommandReply receive(AppContext& app, const Json& args);

// A new address when `fresh` and fewer than 20 revealed ones are unused, else the lowest unused
// one; the caller hands the revealed index over and writes it before it answers the address.
// (address text, index).
Result<std::pair<std::string, std::uint32_t>> next_receive_address(wallet::AccountWallet& aw,
                                                                   bool fresh);

// Sats as bitcoin: whole coins, a point and eight decimals, trailing zeros and point removed
// ("1.5", "1", "0.00012345"). Integer arithmetic only.
std::string btc_amount_text(std::uint64_t sats);

}  // namespace tarnovell::commands
