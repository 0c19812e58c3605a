#include "commands/coins/receive_command.h"

#include "base/json.h"
#include "base/messages.h"
#include "btc/address.h"
#include "commands/coins/label_commands.h"
#include "commands/qr_image.h"
#include "session/app_context.h"
#include "session/command_call.h"
#include "session/session.h"

namespace tarnovell::commands {

std::string btc_amount_text(std::uint64_t sats) {
  constexpr std::uint64_t kSatsPerCoin = 100'000'000;
  std::string frac = std::to_string(sats % kSatsPerCoin);
  frac.insert(0, 8 - frac.size(), '0');
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  std::string out = std::to_string(sats / kSatsPerCoin);
  if (!frac.empty()) out += "." + frac;
  return out;
}

Result<std::pair<std::string, std::uint32_t>> next_receive_address(wallet::AccountWallet& aw,
                                                                   bool fresh) {
  using engine::Keychain;
  engine::Wallet& w = aw.wallet;
  std::uint32_t unused = 0;
  if (auto last = w.index().last_revealed(Keychain::External))
    for (std::uint32_t i = 0; i <= *last; ++i)
      if (!w.index().is_used(Keychain::External, i)) ++unused;
  auto next = fresh && unused < kUnusedAddressGap ? w.reveal_next_address(Keychain::External)
                                                  : w.next_unused_address(Keychain::External);
  if (!next) return fail_message(msg::DescriptorNotBuilt);
  auto text = btc::address_from_script(next->second.bytes, w.network());
  if (!text) return fail_message(msg::AddressTypeUnsupported);
  return std::pair{std::move(*text), next->first};
}

CommandReply receive(AppContext& app, const Json& args) {
  CommandArgs a("receive", args);
  auto fresh = a.boolean("fresh");
  auto amount = a.optional_unsigned64("amount");
  auto label = a.optional_text("label");
  if (auto failed = a.failure()) return *failed;

  AppState& state = app.state;
  // Only a label to set needs the label book kept for this command.
  std::unique_lock<RankedMutex> labels_held;
  if (*label) labels_held = std::unique_lock(state.labels_lock);
  wallet::PendingSave save;
  std::uint64_t epoch = 0;
  std::string account;
  Result<std::pair<std::string, std::uint32_t>> address = fail(AppError::locked());
  std::optional<Result<wallet::LabelStore>> labelled;
  std::optional<std::string> kept;
  {
    auto inner = state.inner.lock();
    auto session = session_gate(*inner, state.services.clock, true);
    if (!session) return CommandReply::failure(session.error());
    wallet::AccountWallet* aw = find_account_wallet(**session, (*session)->active);
    if (!aw) return CommandReply::failure(AppError::locked());
    auto book = (*session)->labels.find((*session)->active);
    if (book == (*session)->labels.end()) return CommandReply::failure(AppError::locked());
    address = next_receive_address(*aw, *fresh);
    if (!address) return CommandReply::failure(address.error());
    save = wallet::hand_over(*aw);
    epoch = inner->epoch;
    account = (*session)->active;
    if (*label)
      labelled = with_label(book->second, wallet::LabelKind::Addr, address->first, **label);
    else if (const std::string* k = book->second.find(wallet::LabelKind::Addr, address->first))
      kept = *k;
  }
  // The address is answered only once its index is stored, also when the label is refused.
  if (auto saved = save.write(); !saved) return CommandReply::failure(saved.error());
  if (labelled) {
    if (!*labelled) return CommandReply::failure(labelled->error());
    if (auto saved = save_labels(**labelled); !saved) return CommandReply::failure(saved.error());
    if (const std::string* k = (*labelled)->find(wallet::LabelKind::Addr, address->first))
      kept = *k;
    auto inner = state.inner.lock();
    if (auto taken =
            take_labels(*inner, state.services.clock, epoch, account, std::move(**labelled));
        !taken)
      return CommandReply::failure(taken.error());
  }
  const std::string uri = *amount && **amount > 0
                              ? "bitcoin:" + address->first + "?amount=" + btc_amount_text(**amount)
                              : address->first;
  auto code = encode_qr(uri, QrLevel::M);
  if (!code) return CommandReply::failure(code.error());

  Json j = Json::object();
  j["address"] = address->first;
  j["index"] = address->second;
  j["uri"] = uri;
  j["qr"] = qr_svg_data_url(*code);
  j["label"] = kept ? Json(*kept) : Json(nullptr);
  return CommandReply::success(std::move(j));
}

}  // namespace tarnovell::commands
