#include "commands/coins/label_commands.h"

#include "base/atomic_file.h"
#include "base/json.h"
#include "base/messages.h"
#include "base/utf8.h"
#include "commands/coins/session_view.h"
#include "commands/coins/view_commands.h"
#include "session/app_context.h"
#include "session/command_call.h"
#include "session/session.h"
#include "wallet/checks/text_checks.h"

namespace tarnovell::commands {
namespace {

// The label as stored: control and invisible characters removed, at most `cut` characters
// kept when given, white space trimmed. nullopt when the text is longer than allowed.
std::optional<std::string> clean_label(std::string_view text, bool cut) {
  std::string clean = wallet::sanitize_text(text);
  if (cut) {
    auto cps = utf8_decode(clean);
    if (cps && cps->size() > kLabelMaxChars) {
      cps->resize(kLabelMaxChars);
      clean = utf8_encode(*cps);
    }
  }
  clean = trim_unicode_space(clean);
  auto cps = utf8_decode(clean);
  if (!cps || cps->size() > kLabelMaxChars) return std::nullopt;
  return clean;
}

// The active account's label book; Locked without one.
Result<wallet::LabelStore*> active_book(AppContext& app, AppInner& inner) {
  auto session = session_gate(inner, app.state.services.clock, true);
  if (!session) return fail(session.error());
  auto it = (*session)->labels.find((*session)->active);
  if (it == (*session)->labels.end()) return fail(AppError::locked());
  return &it->second;
}

}  // namespace

Result<void> save_labels(const wallet::LabelStore& book) {
  return write_file_atomic(book.path, wallet::labels_to_bip329(book));
}

Result<wallet::LabelStore> with_label(const wallet::LabelStore& book, wallet::LabelKind kind,
                                      std::string_view ref, std::string_view text) {
  auto clean = clean_label(text, false);
  if (!clean) return fail_message(msg::LabelTooLong);
  wallet::LabelStore changed = book;
  wallet::LabelKey key{kind, std::string(ref)};
  if (clean->empty())
    changed.entries.erase(key);
  else
    changed.entries[std::move(key)] = std::move(*clean);
  return changed;
}

Result<void> take_labels(AppInner& inner, const Clock& clock, std::uint64_t epoch,
                         const std::string& account, wallet::LabelStore written) {
  auto session = session_gate_since(inner, clock, epoch);
  if (!session) return fail(session.error());
  auto it = (*session)->labels.find(account);
  if (it == (*session)->labels.end()) return fail_message(msg::AccountNotFound);
  it->second.entries = std::move(written.entries);
  return {};
}

Result<LabelImport> merge_bip329(const wallet::LabelStore& book, std::string_view text) {
  LabelImport out{book, 0};
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string trimmed = trim_unicode_space(line);
    if (trimmed.empty()) continue;
    // Valid JSON that is no label record (another BIP-329 type, a doubled key) is skipped.
    if (!Json::accept(trimmed)) return fail_message(msg::LabelFileInvalid);
    auto record = wallet::parse_record(trimmed);
    if (!record || record->ref.size() > kImportRefMaxBytes) continue;
    auto label = clean_label(record->label, true);
    if (!label || label->empty()) continue;
    out.merged.entries[wallet::LabelKey{record->type, std::move(record->ref)}] = std::move(*label);
    ++out.taken;
  }
  return out;
}

CommandReply set_label(AppContext& app, const Json& args) {
  CommandArgs a("set_label", args);
  auto kind_value = a.required("kind");
  if (auto failed = a.failure()) return *failed;
  auto kind = wallet::label_kind_from_json(**kind_value);
  if (!kind) return CommandReply::failure(a.invalid("kind", "not a label kind"));
  auto reference = a.text("reference");
  auto label = a.text("label");
  if (auto failed = a.failure()) return *failed;

  AppState& state = app.state;
  std::lock_guard writing(state.labels_lock);
  std::uint64_t epoch = 0;
  std::string account;
  Result<wallet::LabelStore> changed = fail(AppError::locked());
  {
    auto inner = state.inner.lock();
    auto book = active_book(app, *inner);
    if (!book) return CommandReply::failure(book.error());
    if (auto ref = wallet::check_label_reference(*kind, *reference, inner->wallet->network); !ref)
      return CommandReply::failure(ref.error());
    changed = with_label(**book, *kind, *reference, *label);
    if (!changed) return CommandReply::failure(changed.error());
    epoch = inner->epoch;
    account = inner->wallet->active;
  }
  // The book takes the change only once the file holds it.
  if (auto saved = save_labels(*changed); !saved) return CommandReply::failure(saved.error());
  auto inner = state.inner.lock();
  if (auto taken = take_labels(*inner, state.services.clock, epoch, account, std::move(*changed));
      !taken)
    return CommandReply::failure(taken.error());
  return wallet_view_reply(wallet_view_text(*inner->wallet, inner->wallet->active));
}

CommandReply export_labels(AppContext& app, const Json&) {
  auto inner = app.state.inner.lock();
  auto book = active_book(app, *inner);
  if (!book) return CommandReply::failure(book.error());
  return CommandReply::success(wallet::labels_to_bip329(**book));
}

CommandReply import_labels(AppContext& app, const Json& args) {
  CommandArgs a("import_labels", args);
  auto text = a.text("text");
  if (auto failed = a.failure()) return *failed;

  AppState& state = app.state;
  std::lock_guard writing(state.labels_lock);
  std::uint64_t epoch = 0;
  std::string account;
  Result<LabelImport> merged = fail(AppError::locked());
  {
    auto inner = state.inner.lock();
    auto book = active_book(app, *inner);
    if (!book) return CommandReply::failure(book.error());
    merged = merge_bip329(**book, *text);
    if (!merged) return CommandReply::failure(merged.error());
    epoch = inner->epoch;
    account = inner->wallet->active;
  }
  // All or nothing: the session takes the merge only once the file holds it.
  if (auto saved = save_labels(merged->merged); !saved) return CommandReply::failure(saved.error());
  auto inner = state.inner.lock();
  if (auto taken =
          take_labels(*inner, state.services.clock, epoch, account, std::move(merged->merged));
      !taken)
    return CommandReply::failure(taken.error());
  return CommandReply::success(merged->taken);
}

}  // namespace tarnovell::commands
