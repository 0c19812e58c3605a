// A finished transaction leaving the application: sent through the configured chain server
// without holding `inner`, then entered into its account wallet as unconfirmed, so the view
// shows it at once.
#pragma once

#include <string>

#include "base/app_error.h"
#include "btc/transaction.h"
#include "session/app_context.h"

namespace tarnovell::commands {

// Call without `inner`. Sends nothing when the session is locked. On success the pending send
// whose unsigned transaction has `settles` as txid is ended and the transaction recorded in its
// account wallet (seen now) and saved; a session locked, replaced or without that account since
// the send only skips the record. Answers the sent transaction's txid, or the refusal.
Result<std::string> broadcast_and_record(AppContext& app, const btc::Transaction& tx,
                                         const btc::Txid& settles);

}  // namespace tarnovell::commands
