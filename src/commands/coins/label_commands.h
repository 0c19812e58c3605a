// The label commands of the active account: set or remove one label, export the account's labels
// as BIP-329 lines, merge BIP-329 lines into them. Writers hold the state's label lock from
// reading a book until the session has taken the written one, so label changes never interleave,
// and write the file without `inner`.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/app_error.h"
#include "session/command_fwd.h"
#include "wallet/accounts/labels.h"

namespace tarnovell::commands {

// Characters (code points) a label may have after cleaning.
inline constexpr std::size_t kLabelMaxChars = 120;
// Bytes of a reference an import takes over.
inline constexpr std::size_t kImportRefMaxBytes = 100;

CommandReply set_label(AppContext& app, const Json& args);
CommandReply export_labels(AppContext& app, const Json& args);
CommandReply import_labels(AppContext& app, const Json& args);

// The book with one label set: the text cleaned and trimmed, more than 120 characters refused,
// an empty text removing the label.
Result<wallet::LabelStore> with_label(const wallet::LabelStore& book, wallet::LabelKind kind,
                                      std::string_view ref, std::string_view text);
// The book's BIP-329 text written to its file; holding no session lock.
Result<void> save_labels(const wallet::LabelStore& book);
// Holding `inner`, after save_labels: the book of `account` takes the written entries, when the
// session is still the one of `epoch` (Locked when it is not) and still has the account.
Result<void> take_labels(AppInner& inner, const Clock& clock, std::uint64_t epoch,
                         const std::string& account, wallet::LabelStore written);

// The book with the import's labels merged in and how many were taken; the book is untouched
// when a non-empty line is not JSON ("Keine gültige BIP329-Datei"). Lines that are JSON but no
// label record are skipped, as are empty labels and references over 100 bytes.
struct LabelImport {
  wallet::LabelStore merged;
  std::size_t taken = 0;
};
Result<LabelImport> merge_bip329(const wallet::LabelStore& book, std::string_view text);

}  // namespace tarnovell::commands
