#include "commands/accounts/shared_account_commands.h"

#include "commands/accounts/account_addition.h"
#include "commands/accounts/accounts_reply.h"
#include "wallet/account_key.h"
#include "wallet/accounts_view.h"
#include "wallet/shared_accounts.h"

namespace tarnovell::commands {

CommandReply create_multisig(AppContext& app, const Json& args) {
  CommandArgs a("create_multisig", args);
  auto name = a.text("name");
  if (!name) return CommandReply::failure(name.error());
  auto threshold = a.unsigned64("threshold");
  if (!threshold) return CommandReply::failure(threshold.error());
  auto keys = a.secret_list("keys");
  if (!keys) return CommandReply::failure(keys.error());
  auto password = a.secret("password");
  if (!password) return CommandReply::failure(password.error());

  auto adding = begin_account_addition(app, *password);
  if (!adding) return CommandReply::failure(adding.error());
  wallet::UnlockedWallet& w = *adding->wallet;
  auto cosigners = wallet::parse_account_keys(*keys, w.network);
  if (!cosigners) return CommandReply::failure(cosigners.error());
  auto account = wallet::build_multisig_account(*name, *threshold, w.cosigner, *cosigners);
  if (!account) return CommandReply::failure(account.error());
  return accounts_view_response(finish_account_addition(app, *adding, *account));
}

CommandReply create_inheritance(AppContext& app, const Json& args) {
  CommandArgs a("create_inheritance", args);
  auto name = a.text("name");
  if (!name) return CommandReply::failure(name.error());
  auto heir_key = a.secret("heirKey");
  if (!heir_key) return CommandReply::failure(heir_key.error());
  auto blocks = a.unsigned16("blocks");
  if (!blocks) return CommandReply::failure(blocks.error());
  auto password = a.secret("password");
  if (!password) return CommandReply::failure(password.error());

  auto adding = begin_account_addition(app, *password);
  if (!adding) return CommandReply::failure(adding.error());
  wallet::UnlockedWallet& w = *adding->wallet;
  auto heir = wallet::parse_account_key(heir_key->view(), w.network);
  if (!heir) return CommandReply::failure(heir.error());
  auto account = wallet::build_inheritance_account(*name, w.cosigner, *heir, *blocks,
                                                   wallet::Role::Owner, w.network);
  if (!account) return CommandReply::failure(account.error());
  return accounts_view_response(finish_account_addition(app, *adding, *account));
}

}  // namespace tarnovell::commands
