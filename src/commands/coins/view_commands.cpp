#include "commands/coins/view_commands.h"

#include "base/messages.h"
#include "session/app_context.h"
#include "session/command_call.h"
#include "session/session.h"
#include "wallet/checks/send_checks.h"
#include "wallet/view/tx_flow.h"

namespace tarnovell::commands {

CommandReply wallet_view_reply(const Result<std::shared_ptr<const std::string>>& text) {
  if (!text) return CommandReply::failure(text.error());
  return CommandReply::success_text(*text);
}

CommandReply wallet_view(AppContext& app, const Json&) {
  auto inner = app.state.inner.lock();
  auto session = session_gate(*inner, app.state.services.clock, false);
  if (!session) return CommandReply::failure(session.error());
  return wallet_view_reply(wallet_view_text(**session, (*session)->active));
}

CommandReply set_frozen(AppContext& app, const Json& args) {
  CommandArgs a("set_frozen", args);
  auto outpoint = a.text("outpoint");
  auto frozen = a.boolean("frozen");
  if (auto failed = a.failure()) return *failed;

  wallet::PendingSave save;
  CommandReply reply;
  {
    auto inner = app.state.inner.lock();
    auto session = session_gate(*inner, app.state.services.clock, true);
    if (!session) return CommandReply::failure(session.error());
    wallet::AccountWallet* aw = find_account_wallet(**session, (*session)->active);
    if (!aw) return CommandReply::failure(AppError::locked());
    auto op = wallet::parse_coin_id(*outpoint);
    if (!op) return CommandReply::failure(op.error());
    if (!aw->wallet.get_utxo(*op)) return CommandReply::failure_message(msg::CoinNotInAccount);
    if (*frozen)
      aw->wallet.lock_outpoint(*op);
    else
      aw->wallet.unlock_outpoint(*op);
    save = wallet::hand_over(*aw);
    reply = wallet_view_reply(wallet_view_text(**session, (*session)->active));
  }
  if (auto saved = save.write(); !saved) return CommandReply::failure(saved.error());
  return reply;
}

CommandReply tx_flow(AppContext& app, const Json& args) {
  CommandArgs a("tx_flow", args);
  auto txid = a.text("txid");
  if (auto failed = a.failure()) return *failed;
  auto inner = app.state.inner.lock();
  auto aw = active_account_wallet(*inner, app.state.services.clock);
  if (!aw) return CommandReply::failure(aw.error());
  auto flow = wallet::tx_flow((**aw), *txid);
  if (!flow) return CommandReply::failure(flow.error());
  return CommandReply::success(wallet::tx_flow_json(*flow));
}

}  // namespace tarnovell::commands
