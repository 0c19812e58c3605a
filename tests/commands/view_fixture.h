// Account wallets with chain data for the wallet view, flow and preview tests.
#pragma once

#include "wallet/account_wallet_fixture.h"

namespace tarnovell::commands::testing {

using namespace tarnovell::wallet::testing;

}  // namespace tarnovell::commands::testing
