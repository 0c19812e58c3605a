#include "commands/broadcast.h"

#include <algorithm>

#include "commands/session.h"
#include "net/broadcast.h"
#include "net/server_address.h"

namespace tarnovell::commands {

Result<std::string> broadcast_and_record(AppContext& app, const btc::Transaction& tx,
                                         const btc::Txid& settles) {
  AppState& state = app.state;
  std::string url;
  std::uint64_t epoch = 0;
  {
    auto inner = state.inner.lock();
    auto session = session_gate(*inner, state.services.clock, false);
    if (!session) return fail(session.error());
    url = net::server_url(inner->settings.server, inner->settings.tor, (*session)->network);
    epoch = inner->epoch;
  }

  auto sent = app.runtime.run_blocking([&] { return net::broadcast_tx(url, net::tor_slot(), tx); });
  if (!sent) return fail(sent.error());

  const std::string txid = btc::txid(tx).to_hex();
  auto inner = state.inner.lock();
  std::optional<std::string> account;
  if (inner->pending_send && btc::txid(inner->pending_send->psbt.tx) == settles) {
    account = inner->pending_send->account;
    inner->pending_send.reset();  // it went out: its change stays taken
  }
  auto session = session_gate(*inner, state.services.clock, false);
  // A lock or another session since the send: the record belongs to no session now.
  if (!session || !account || inner->epoch != epoch) return txid;
  wallet::AccountWallet* aw = find_account_wallet(**session, *account);
  if (!aw) return txid;
  const auto seen =
      static_cast<std::uint64_t>(std::max<std::int64_t>(state.services.clock.unix_now(), 0));
  if (!aw->wallet.apply_unconfirmed_txs({tx}, seen)) return txid;
  if (auto saved = wallet::persist_wallet(*aw); !saved) return fail(saved.error());
  return txid;
}

}  // namespace tarnovell::commands
