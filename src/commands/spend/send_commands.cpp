#include "commands/spend/send_commands.h"

#include <set>

#include "base/json.h"
#include "base/messages.h"
#include "btc/psbt_finalize.h"
#include "commands/spend/broadcast.h"
#include "commands/spend/payjoin_send.h"
#include "hw/device_signing.h"
#include "session/app_context.h"
#include "session/command_call.h"
#include "session/session.h"
#include "session/task_runtime.h"
#include "session/vault_open.h"
#include "wallet/checks/send_checks.h"
#include "wallet/spend/recipient_in.h"
#include "wallet/spend/send_build.h"
#include "wallet/spend/send_signing.h"

namespace tarnovell::commands {
namespace {

constexpr std::size_t kMaxRecipients = 50;

JsonResult<std::vector<wallet::RecipientIn>> read_recipients(const Json& v) {
  if (!v.is_array()) return unexpected(JsonError{"not an array"});
  std::vector<wallet::RecipientIn> out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    auto r = wallet::read_recipient_in(v[i]);
    if (!r) return unexpected(JsonError{"recipient " + std::to_string(i) + ": " + r.error().what});
    out.push_back(std::move(*r));
  }
  return out;
}

CommandReply outcome_reply(const Result<SendOutcome>& r) {
  if (!r) return CommandReply::failure(r.error());
  return CommandReply::success(send_outcome_json(*r));
}

// The checks of the recipients and the fee rate, in their order; the scripts to pay.
Result<std::vector<wallet::SendRecipient>> checked_recipients(
    const std::vector<wallet::RecipientIn>& recipients, double fee_rate, btc::Network network,
    std::uint64_t& fee_rate_kwu) {
  std::vector<wallet::SendRecipient> out;
  for (const auto& r : recipients) {
    auto address = wallet::validate_address(r.address, network);
    if (!address) return fail(address.error());
    out.push_back({std::move(address->script_pubkey), r.amount});
  }
  auto rate = wallet::check_fee_rate(fee_rate);
  if (!rate) return fail(rate.error());
  fee_rate_kwu = *rate;
  if (out.empty() || out.size() > kMaxRecipients) return fail_message(msg::RecipientCount);
  if (out.size() > 1)
    for (const auto& r : out)
      if (!r.amount) return fail_message(msg::SendAllSingleRecipient);
  std::set<btc::Bytes> scripts;
  for (const auto& r : out)
    if (!scripts.insert(r.script.bytes).second) return fail_message(msg::RecipientTwice);
  return out;
}

// A built send becomes the pending one, and its preview the answer, only once the change index
// it took is stored; the write runs without `inner`, so the session must still be the one it was
// built in.
CommandReply pend_once_saved(AppState& state, const wallet::PendingSave& save, std::uint64_t epoch,
                             PendingSend next) {
  if (auto saved = save.write(); !saved) return CommandReply::failure(saved.error());
  Json reply = tx_preview_json(next.preview);
  auto inner = state.inner.lock();
  if (auto session = session_gate_since(*inner, state.services.clock, epoch); !session)
    return CommandReply::failure(session.error());
  replace_pending_send(*inner, std::move(next));
  return CommandReply::success(std::move(reply));
}

}  // namespace

CommandReply prepare_send(AppContext& app, const Json& args) {
  CommandArgs a("prepare_send", args);
  auto recipients = a.structured<std::vector<wallet::RecipientIn>>("recipients", read_recipients);
  auto fee_rate = a.number("feeRate");
  auto coin_ids = a.optional_text_list("coins");
  auto path = a.optional_unsigned64("path");
  if (auto failed = a.failure()) return *failed;

  AppState& state = app.state;
  std::optional<PendingSend> next;
  wallet::PendingSave save;
  std::uint64_t epoch = 0;
  {
    auto inner = state.inner.lock();
    auto aw_result = active_account_wallet(*inner, state.services.clock);
    if (!aw_result) return CommandReply::failure(aw_result.error());
    wallet::AccountWallet& aw = **aw_result;
    aw.spend_path = path->value_or(0);

    std::uint64_t rate = 0;
    auto to_pay = checked_recipients(*recipients, *fee_rate, aw.wallet.network(), rate);
    if (!to_pay) return CommandReply::failure(to_pay.error());
    std::optional<std::vector<btc::OutPoint>> coins;
    if (*coin_ids) {
      coins.emplace();
      for (const auto& id : **coin_ids) {
        auto op = wallet::parse_coin_id(id);
        if (!op) return CommandReply::failure(op.error());
        coins->push_back(*op);
      }
    }

    auto built = wallet::build_send(aw, *to_pay, rate, coins);
    if (!built) return CommandReply::failure(built.error());
    save = wallet::hand_over(aw);
    std::vector<btc::Script> scripts;
    for (const auto& r : *to_pay) scripts.push_back(r.script);
    auto preview = build_send_preview(aw, built->psbt, std::span<const btc::Script>(scripts),
                                      *fee_rate, false);
    if (!preview) return CommandReply::failure(preview.error());

    std::optional<std::string> payjoin;
    if (recipients->size() == 1 && (*recipients)[0].amount && aw.account.id == "main")
      payjoin = (*recipients)[0].payjoin;
    next = PendingSend{aw.account.id, std::move(built->psbt), std::move(*preview),
                       std::nullopt,  std::move(payjoin),     state.services.clock.now(),
                       false};
    epoch = inner->epoch;
  }
  return pend_once_saved(state, save, epoch, std::move(*next));
}

CommandReply prepare_bump(AppContext& app, const Json& args) {
  CommandArgs a("prepare_bump", args);
  auto txid_text = a.text("txid");
  auto fee_rate = a.number("feeRate");
  if (auto failed = a.failure()) return *failed;

  AppState& state = app.state;
  std::optional<PendingSend> next;
  wallet::PendingSave save;
  std::uint64_t epoch = 0;
  {
    auto inner = state.inner.lock();
    auto aw_result = active_account_wallet(*inner, state.services.clock);
    if (!aw_result) return CommandReply::failure(aw_result.error());
    wallet::AccountWallet& aw = **aw_result;
    auto rate = wallet::check_fee_rate(*fee_rate);
    if (!rate) return CommandReply::failure(rate.error());
    auto txid = btc::Txid::from_hex(*txid_text);
    if (!txid) return CommandReply::failure_message(msg::TxidInvalid);
    // Kept before the build: the replaced transaction is the one the loss is measured against.
    const auto* found = aw.wallet.tx_graph().get_tx(*txid);
    if (!found) return CommandReply::failure_message(msg::TxNotFound);
    const btc::Transaction replaced = *found;

    auto built = wallet::build_bump(aw, *txid, *rate);
    if (!built) return CommandReply::failure(built.error());
    save = wallet::hand_over(aw);
    auto preview = build_send_preview(aw, built->psbt, std::nullopt, *fee_rate, true);
    if (!preview) return CommandReply::failure(preview.error());
    preview->reduced_by = bump_reduced_by(aw, replaced, preview->amount);
    next = PendingSend{aw.account.id, std::move(built->psbt), std::move(*preview),
                       std::nullopt,  std::nullopt,           state.services.clock.now(),
                       false};
    epoch = inner->epoch;
  }
  return pend_once_saved(state, save, epoch, std::move(*next));
}

CommandReply pending_psbt(AppContext& app, const Json&) {
  auto inner = app.state.inner.lock();
  auto session = session_gate(*inner, app.state.services.clock, false);
  if (!session) return CommandReply::failure(session.error());
  if (!inner->pending_send) return CommandReply::failure_message(msg::NoPendingSend);
  // Handed out: from now on it may be signed and sent elsewhere, so its change stays taken.
  inner->pending_send->in_flight = true;
  return CommandReply::success(btc::psbt_to_base64(inner->pending_send->psbt));
}

namespace {

// The confirmation of a hardware account's send, from its account wallet found under `inner`:
// the device signs a copy without `inner`, the pending send must then still be the same
// transaction, and the finished transaction is broadcast (never with payjoin).
Result<SendOutcome> confirm_on_device(AppContext& app, Guarded<AppInner>::Lock inner,
                                      PendingSend pending, const wallet::AccountWallet& aw) {
  if (auto sane = check_psbt_sanity(aw, pending.psbt); !sane) return fail(sane.error());
  const btc::Transaction unsigned_tx = pending.psbt.tx;
  std::string descriptor = aw.account.descriptor;
  btc::Psbt device_copy = std::move(pending.psbt);
  { auto released = std::move(inner); }
  auto signed_ok = app.runtime.run_blocking(
      [&] { return hw::sign_on_device(app.hw, std::move(descriptor), device_copy); });
  if (!signed_ok) return fail(signed_ok.error());

  btc::Transaction finished;
  SendTarget target;
  {
    auto again = app.state.inner.lock();
    if (!again->pending_send || again->pending_send->psbt.tx != unsigned_tx) {
      return fail_message(msg::TxChangedMeanwhile);
    }
    auto session = session_gate(*again, app.state.services.clock, true);
    if (!session) return fail(session.error());
    wallet::AccountWallet* w = find_account_wallet(**session, again->pending_send->account);
    if (!w) return fail(AppError::locked());
    auto result = finalize_psbt(*w, std::move(device_copy), unsigned_tx);
    if (!result) return fail(result.error());
    auto* tx = std::get_if<btc::Transaction>(&*result);
    if (!tx) return fail_message(msg::DeviceNotSigned);
    finished = std::move(*tx);
    again->pending_send->in_flight = true;
    target = send_target(*again, **session, again->pending_send->account);
  }
  auto sent = broadcast_and_record(app, target, finished, btc::txid(finished));
  if (!sent) return fail(sent.error());
  return SendOutcome{SentOutcome{std::move(sent->txid), std::nullopt, std::move(sent->warning)}};
}

}  // namespace

Result<SendOutcome> confirm_pending_send(AppContext& app, std::string_view password,
                                         std::uint64_t expected_amount, std::uint64_t expected_fee,
                                         std::string_view expected_txid) {
  AppState& state = app.state;
  const Clock& clock = state.services.clock;
  auto opened = app.runtime.run_blocking([&] { return open_vault(state, password, app.sleep); });
  if (!opened) return fail(opened.error());
  // Wiped as soon as the signing is done, on every path.
  std::optional<wallet::VaultSecret> secret(std::move(opened->secret));
  {
    auto inner = state.inner.lock();
    if (auto session = session_gate(*inner, clock, true); !session) return fail(session.error());
  }

  btc::Transaction finished;
  std::optional<std::string> payjoin;
  btc::Psbt unsigned_psbt;
  double fee_rate = 0;
  SendTarget target;
  {
    auto inner = state.inner.lock();
    if (!inner->pending_send) return fail_message(msg::NoPendingSend);
    PendingSend pending = *inner->pending_send;
    if (pending.preview.required <= 1 &&
        older_than(pending.created, clock.now(), kPendingSendLifetime)) {
      replace_pending_send(*inner, std::nullopt);
      return fail_message(msg::PreviewExpired);
    }
    if (pending.preview.amount != expected_amount || pending.preview.fee != expected_fee ||
        pending.preview.txid != expected_txid) {
      replace_pending_send(*inner, std::nullopt);
      return fail_message(msg::PreviewMismatch);
    }
    auto session = session_gate(*inner, clock, true);
    if (!session) return fail(session.error());
    if ((*session)->active != pending.account) return fail_message(msg::AccountSwitched);
    wallet::AccountWallet* aw = find_account_wallet(**session, pending.account);
    if (!aw) return fail(AppError::locked());
    if (std::holds_alternative<wallet::kind::Hardware>(aw->account.kind)) {
      secret.reset();
      return confirm_on_device(app, std::move(inner), std::move(pending), *aw);
    }

    auto signed_result = sign_with_seed(*aw, pending.psbt, *secret);
    // A payjoin round signs once more: the secret lives until it is over.
    if (!pending.payjoin) secret.reset();
    if (!signed_result) return fail(signed_result.error());

    if (auto* partial = std::get_if<btc::Psbt>(&*signed_result)) {
      auto preview = build_send_preview(*aw, *partial, std::nullopt, pending.preview.fee_rate,
                                        pending.preview.is_bump);
      if (!preview) return fail(preview.error());
      preview->recipient = pending.preview.recipient;
      preview->recipients = pending.preview.recipients;
      preview->amount = pending.preview.amount;
      preview->total = pending.preview.total;
      preview->reduced_by = pending.preview.reduced_by;
      PartialOutcome out{btc::psbt_to_base64(*partial), preview->signatures, preview->required,
                         *preview};
      // Replaced in place: the same transaction, now with signatures that may be passed on.
      inner->pending_send = PendingSend{pending.account,
                                        std::move(*partial),
                                        std::move(*preview),
                                        pending.finalized,
                                        pending.payjoin,
                                        pending.created,
                                        true};
      return SendOutcome{std::move(out)};
    }

    finished = std::get<btc::Transaction>(std::move(*signed_result));
    payjoin = pending.payjoin;
    if (payjoin) {
      unsigned_psbt = pending.psbt;
      fee_rate = pending.preview.fee_rate;
    }
    // Marked before `inner` is let go: a cancel or a new send meanwhile keeps its change.
    pending.finalized.reset();
    pending.in_flight = true;
    // Confirmed: from here the send ends in a broadcast whatever happens to the session.
    target = send_target(*inner, **session, pending.account);
    inner->pending_send = std::move(pending);
  }

  const btc::Txid plain_txid = btc::txid(finished);
  const auto sent_outcome = [](SentTx sent, std::optional<bool> joined) {
    return SendOutcome{SentOutcome{std::move(sent.txid), joined, std::move(sent.warning)}};
  };
  if (!payjoin) {
    auto sent = broadcast_and_record(app, target, finished, plain_txid);
    if (!sent) return fail(sent.error());
    return sent_outcome(std::move(*sent), std::nullopt);
  }
  auto round = payjoin_send(app, *payjoin, unsigned_psbt, finished.inputs, *secret, fee_rate);
  secret.reset();
  if (round.joined) {
    // Matched to the pending send by the plain transaction's txid, which it holds. Once a server
    // took it, the plain transaction (its conflict) is never sent.
    if (auto sent = broadcast_and_record(app, target, *round.joined, plain_txid))
      return sent_outcome(std::move(*sent), true);
  }
  // Whatever went wrong with the payjoin (the receiver may also have spent its coin meanwhile),
  // the plain transaction pays; the reason stays inside.
  auto plain = broadcast_and_record(app, target, finished, plain_txid);
  if (plain) return sent_outcome(std::move(*plain), false);
  if (!round.offered) return fail(plain.error());
  // The receiver holds the signed plain transaction and may send it itself: its coins stay
  // spent until a sync shows whether it went out.
  (void)record_sent(app, target, finished);
  return fail_message(msg::PayjoinMaybeUnderway);
}

CommandReply confirm_send(AppContext& app, const Json& args) {
  CommandArgs a("confirm_send", args);
  auto password = a.secret("password");
  auto amount = a.unsigned64("expectedAmount");
  auto fee = a.unsigned64("expectedFee");
  auto txid = a.text("expectedTxid");
  if (auto failed = a.failure()) return *failed;
  return outcome_reply(confirm_pending_send(app, password->view(), *amount, *fee, *txid));
}

CommandReply broadcast_ready(AppContext& app, const Json&) {
  btc::Transaction tx;
  SendTarget target;
  {
    auto inner = app.state.inner.lock();
    auto session = session_gate(*inner, app.state.services.clock, true);
    if (!session) return CommandReply::failure(session.error());
    if (!inner->pending_send || !inner->pending_send->finalized)
      return CommandReply::failure_message(msg::NoSignedTx);
    tx = *inner->pending_send->finalized;
    target = send_target(*inner, **session, inner->pending_send->account);
  }
  auto sent = broadcast_and_record(app, target, tx, btc::txid(tx));
  if (!sent) return CommandReply::failure(sent.error());
  return CommandReply::success(sent->txid);
}

}  // namespace tarnovell::commands
