#include "wallet/accounts/account_wallet.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>

#include "wallet/test_phrase.h"

#include "base/hex.h"
#include "base/messages.h"
#include "btc/address.h"
#include "engine/fixture.h"
#include "engine/keychain_index.h"
#include "engine/local_chain.h"
#include "support/sqlite_query.h"

using namespace tarnovell;
using namespace tarnovell::wallet;
using btc::Network;
using engine::Keychain;
using tarnovell::testing::kAbandon;
using tarnovell::testing::TempDir;

namespace {

// BIP-84 test vector: first receive address of the test phrase, m/84'/0'/0'/0/0.
constexpr std::string_view kBip84FirstReceive = "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu";
constexpr std::string_view kZoo = "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo wrong";

std::pair<std::string, std::string> main_of(std::string_view words, Network n = Network::Bitcoin) {
  auto d = main_descriptors(tarnovell::testing::test_master(words, "", n));
  EXPECT_TRUE(d);
  return *d;
}

Account main_account() {
  return Account{"main", "Hauptkonto", kind::Main{}, ""};
}

std::string text_of(const AppError& e) {
  return e.display();
}

using tarnovell::testing::query;

// A second connection to the file, as another process would hold one.
class OtherConnection {
 public:
  explicit OtherConnection(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
  }
  ~OtherConnection() { sqlite3_close(db_); }
  void exec(const std::string& sql) {
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }

 private:
  sqlite3* db_ = nullptr;
};

// An SQL string literal.
std::string sql_text(std::string_view text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

Result<AccountWallet> open_main(const std::string& path, std::string_view words = kAbandon,
                                Network n = Network::Bitcoin) {
  auto [receive, change] = main_of(words, n);
  return open_wallet_db(path, receive, change, n, main_account(), 0x73c5da0a);
}

std::string address(const btc::Script& script, Network n = Network::Bitcoin) {
  auto a = btc::address_from_script(script.bytes, n);
  EXPECT_TRUE(a);
  return a ? *a : "";
}

}  // namespace

TEST(AccountWallet, FileNames) {
  const std::filesystem::path dir = "/data";
  EXPECT_EQ(wallet_db_path(dir, Network::Bitcoin, "main"), "/data/wallet-bitcoin.sqlite");
  EXPECT_EQ(wallet_db_path(dir, Network::Testnet4, "main"), "/data/wallet-testnet4.sqlite");
  EXPECT_EQ(wallet_db_path(dir, Network::Regtest, "main"), "/data/wallet-regtest.sqlite");
  // The network is not part of an account's name.
  EXPECT_EQ(wallet_db_path(dir, Network::Signet, "0a1b2c3d4e5f"), "/data/acct-0a1b2c3d4e5f.sqlite");
  EXPECT_EQ(wallet_db_path(dir, Network::Bitcoin, "0a1b2c3d4e5f"),
            "/data/acct-0a1b2c3d4e5f.sqlite");
}

TEST(AccountWallet, SplitsAMultipathDescriptorIntoReceiveAndChange) {
  auto [receive, change] = main_of(kAbandon);
  // The main descriptors with their path step joined give back exactly the two.
  auto plain = receive.substr(0, receive.find('#'));
  auto multipath = plain.replace(plain.find("/0/*"), 4, "/<0;1>/*");
  auto split = split_account_descriptor(multipath);
  ASSERT_TRUE(split) << text_of(split.error());
  EXPECT_EQ(split->first, receive);
  EXPECT_EQ(split->second, change);

  auto xpub_part =
      plain.substr(plain.find(']') + 1, plain.find('/', plain.find(']')) - plain.find(']') - 1);
  const std::string key = "[73c5da0a/84'/0'/0']" + xpub_part;
  struct Case {
    std::string text;
    std::string_view message;
  };
  const Case cases[] = {
      {"", msg::DescriptorInvalid},
      {"wpkh(nonsense)", msg::DescriptorInvalid},
      {multipath + "#00000000", msg::DescriptorInvalid},
      // A private key is no account descriptor.
      {"wpkh(xprv9s21ZrQH143K3h3fDYiay8mocZ3afhfULfb5GX8kCBdno77K4HiA15Tg23wpbeF1pLfs1c5SPmYHrEpTu"
       "uRhxMwvKDwqdKiGJS9XFKzUsAF/<0;1>/*)",
       msg::DescriptorInvalid},
      // Multipath keys with different numbers of paths cannot be split.
      {"wsh(multi(1," + key + "/<0;1>/*," + key + "/<2;3;4>/*))", msg::DescriptorInvalid},
      {"wpkh(" + key + "/0/*)", msg::DescriptorNeedsTwoPaths},
      {"wpkh(" + key + "/<0;1;2>/*)", msg::DescriptorNeedsTwoPaths},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = split_account_descriptor(c.text);
    ASSERT_FALSE(r);
    EXPECT_EQ(text_of(r.error()), c.message);
  }
}

TEST(AccountWallet, OpensANewMainWalletAtTheBip84Addresses) {
  TempDir dir;
  auto path = wallet_db_path(dir.path(), Network::Bitcoin, "main").string();
  auto opened = open_main(path);
  ASSERT_TRUE(opened) << text_of(opened.error());
  EXPECT_EQ(opened->account, main_account());
  EXPECT_EQ(opened->spend_path, 0u);
  EXPECT_EQ(opened->fingerprint, 0x73c5da0au);
  // The first state is written at once; nothing is left staged.
  EXPECT_TRUE(opened->wallet.staged().empty());

  auto first = opened->wallet.reveal_next_address(Keychain::External);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->first, 0u);
  EXPECT_EQ(address(first->second), kBip84FirstReceive);

  auto [receive, change] = main_of(kAbandon);
  EXPECT_EQ(query(path, "SELECT descriptor, change_descriptor, network FROM wdb_wallet"),
            receive + "|" + change + "|bitcoin\n");
  // A look-ahead of 25 scripts per descriptor.
  EXPECT_EQ(
      query(path,
            "SELECT count(*), min(spk_index), max(spk_index) FROM wdb_descriptor_derived_spks "
            "GROUP BY descriptor_id"),
      "25|0|24\n25|0|24\n");
}

TEST(AccountWallet, ReopeningAfterPersistGivesTheSameWallet) {
  TempDir dir;
  auto path = dir.file("acct-0a1b2c3d4e5f.sqlite");
  std::optional<engine::Balance> balance;
  {
    auto w = open_main(path);
    ASSERT_TRUE(w);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(w->wallet.reveal_next_address(Keychain::External));
    ASSERT_TRUE(w->wallet.reveal_next_address(Keychain::Internal));
    auto pay_to = *w->wallet.peek_address(Keychain::External, 1);
    auto tx = engine::testing::funding_tx(7, {{40'000, pay_to}});
    ASSERT_TRUE(w->wallet.apply_unconfirmed_txs({tx}, 1'700'000'000));
    balance = w->wallet.balance();
    ASSERT_TRUE(persist_wallet(*w));
    EXPECT_TRUE(w->wallet.staged().empty());
  }
  auto again = open_main(path);
  ASSERT_TRUE(again) << text_of(again.error());
  EXPECT_EQ(again->wallet.index().last_revealed(Keychain::External), 2u);
  EXPECT_EQ(again->wallet.index().last_revealed(Keychain::Internal), 0u);
  EXPECT_EQ(again->wallet.tx_graph().txs().size(), 1u);
  EXPECT_EQ(again->wallet.balance(), *balance);
  EXPECT_EQ(again->wallet.balance().untrusted_pending, 40'000u);
  auto unspent = again->wallet.list_unspent();
  ASSERT_EQ(unspent.size(), 1u);
  EXPECT_EQ(unspent[0].derivation_index, 1u);
  EXPECT_EQ(unspent[0].position.last_seen, 1'700'000'000u);
}

TEST(AccountWallet, PersistWithNothingStagedDoesNotTouchTheFile) {
  TempDir dir;
  auto path = dir.file("wallet-bitcoin.sqlite");
  auto w = open_main(path);
  ASSERT_TRUE(w);
  ASSERT_TRUE(w->wallet.staged().empty());
  auto before = bytes_of(path);
  // Another connection holds the write lock: any write would wait for it and then fail.
  OtherConnection other(path);
  other.exec("BEGIN IMMEDIATE");
  EXPECT_TRUE(persist_wallet(*w));
  other.exec("ROLLBACK");
  EXPECT_EQ(bytes_of(path), before);
}

TEST(AccountWallet, AFailedPersistKeepsTheChangesStaged) {
  TempDir dir;
  auto path = dir.file("wallet-bitcoin.sqlite");
  {
    auto w = open_main(path);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->wallet.reveal_next_address(Keychain::External));
    auto staged = w->wallet.staged();
    ASSERT_FALSE(staged.empty());

    // The file refuses the write, as a database changed under the wallet would.
    OtherConnection other(path);
    other.exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON wdb_descriptor_last_revealed "
        "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
    auto failed = persist_wallet(*w);
    ASSERT_FALSE(failed);
    EXPECT_EQ(text_of(failed.error()), msg::SaveFailed);
    EXPECT_EQ(w->store->queued(), staged);
    EXPECT_EQ(query(path, "SELECT count(*) FROM wdb_descriptor_last_revealed"), "0\n");

    // Once the file takes writes again, the next attempt saves what was kept.
    other.exec("DROP TRIGGER refuse");
    ASSERT_TRUE(persist_wallet(*w));
    EXPECT_TRUE(w->store->queued().empty());
  }
  auto again = open_main(path);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->wallet.index().last_revealed(Keychain::External), 0u);
}

// Two commands' changes to one coin, the first of which failed to write: it is kept ahead of the
// later one, so the file ends with the later.
TEST(AccountWallet, HandedOverChangesAreWrittenInTheirOrderAlsoAfterAFailure) {
  TempDir dir;
  auto path = dir.file("wallet-bitcoin.sqlite");
  auto w = open_main(path);
  ASSERT_TRUE(w);
  const btc::OutPoint coin{*btc::Txid::from_hex(std::string(64, 'a')), 1};
  const std::string count = "SELECT count(*) FROM wdb_wallet_locked_outpoints";
  struct Case {
    const char* what;
    bool first_frozen, second_frozen;
  } cases[] = {{"frozen, then thawed", true, false}, {"thawed, then frozen", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The file starts the other way, so that the first change has something to write.
    c.first_frozen ? w->wallet.unlock_outpoint(coin) : w->wallet.lock_outpoint(coin);
    ASSERT_TRUE(persist_wallet(*w));
    OtherConnection other(path);
    other.exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON wdb_wallet_locked_outpoints "
        "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
    other.exec(
        "CREATE TRIGGER refuse_delete BEFORE DELETE ON wdb_wallet_locked_outpoints "
        "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
    c.first_frozen ? w->wallet.lock_outpoint(coin) : w->wallet.unlock_outpoint(coin);
    EXPECT_FALSE(hand_over(*w).write());
    other.exec("DROP TRIGGER refuse");
    other.exec("DROP TRIGGER refuse_delete");
    // The next command's write carries both, its own last.
    c.second_frozen ? w->wallet.lock_outpoint(coin) : w->wallet.unlock_outpoint(coin);
    const PendingSave second = hand_over(*w);
    const PendingSave third = hand_over(*w);
    EXPECT_TRUE(second.write());
    EXPECT_TRUE(third.write());  // nothing left for it
    EXPECT_EQ(query(path, count), c.second_frozen ? "1\n" : "0\n");
    EXPECT_TRUE(w->store->queued().empty());
  }
}

// A removed account's store: a write handed over before the removal must not bring its file (or
// a journal) back once the files are gone.
TEST(AccountWallet, AClosedStoreWritesNothingMore) {
  TempDir dir;
  auto path = dir.file("acct-0a1b2c3d4e5f.sqlite");
  auto w = open_main(path);
  ASSERT_TRUE(w);
  ASSERT_TRUE(w->wallet.reveal_next_address(Keychain::External));
  const PendingSave late = hand_over(*w);
  w->store->close();
  std::filesystem::remove(path);
  EXPECT_TRUE(late.write());
  EXPECT_TRUE(w->store->queued().empty());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
}

TEST(AccountWallet, AFileOfAnotherWalletIsRefusedAndLeftAsItWas) {
  TempDir dir;
  auto path = dir.file("wallet-bitcoin.sqlite");
  ASSERT_TRUE(open_main(path));
  const auto before = bytes_of(path);
  auto [receive, change] = main_of(kAbandon);
  auto [zoo_receive, zoo_change] = main_of(kZoo);
  struct Case {
    const char* name;
    std::string receive, change;
    Network network;
  };
  const Case cases[] = {
      {"another recovery phrase", zoo_receive, zoo_change, Network::Bitcoin},
      {"receive and change swapped", change, receive, Network::Bitcoin},
      {"another network", receive, change, Network::Signet},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = open_wallet_db(path, c.receive, c.change, c.network, main_account(), 1);
    ASSERT_FALSE(r);
    EXPECT_EQ(text_of(r.error()), msg::WalletDbMismatch);
    EXPECT_EQ(bytes_of(path), before);
  }

  // Stored wallet data that is incomplete does not fit any account either.
  OtherConnection(path).exec("UPDATE wdb_wallet SET change_descriptor = NULL");
  auto incomplete = open_main(path);
  ASSERT_FALSE(incomplete);
  EXPECT_EQ(text_of(incomplete.error()), msg::WalletDbMismatch);
}

TEST(AccountWallet, FilesThatCannotBeOpenedOrRead) {
  TempDir dir;
  auto garbage = dir.file("garbage.sqlite");
  std::ofstream(garbage) << std::string(4096, 'x');
  auto newer = dir.file("newer.sqlite");
  OtherConnection(newer).exec(
      "CREATE TABLE wdb_schemas (name TEXT PRIMARY KEY NOT NULL, version INTEGER NOT NULL) "
      "STRICT; INSERT INTO wdb_schemas VALUES ('wdb_txgraph', 4)");
  for (const auto& path : {dir.file("missing/wallet.sqlite"), garbage, newer}) {
    SCOPED_TRACE(path);
    auto r = open_main(path);
    ASSERT_FALSE(r);
    EXPECT_EQ(text_of(r.error()), msg::WalletDbOpenFailed);
  }
}

// A file an earlier release left: the transaction graph before its last steps, the anchor's
// confirmation time still inside its JSON blob.
TEST(AccountWallet, MigratesAFileWrittenBeforeTheLastGraphSteps) {
  TempDir dir;
  auto path = dir.file("wallet-bitcoin.sqlite");
  auto [receive, change] = main_of(kAbandon);
  auto receive_id = engine::descriptor_id(receive);

  // Funds to m/84'/0'/0'/0/0, confirmed in block 5.
  auto pay_to = btc::parse_address(kBip84FirstReceive);
  ASSERT_TRUE(pay_to);
  auto tx = engine::testing::funding_tx(3, {{75'000, btc::Script{pay_to->script_pubkey}}});
  auto txid = btc::txid(tx).to_hex();
  auto block5 = engine::testing::block_hash(5).to_hex();
  auto genesis = engine::genesis_hash(Network::Bitcoin).to_hex();

  ASSERT_NO_FATAL_FAILURE(engine::testing::sqlite_cli(
      path, std::string(TARNOVELL_SOURCE_DIR) + "/tests/fixtures/wallet/txgraph_step0.sql"));
  const std::string anchor_json = R"({"block_id":{"height":5},"confirmation_time":1700000123})";
  const std::string rows[] = {
      "INSERT INTO wdb_wallet VALUES (0, " + sql_text(receive) + ", " + sql_text(change) +
          ", 'bitcoin');",
      "INSERT INTO wdb_blocks VALUES (0, " + sql_text(genesis) + "), (5, " + sql_text(block5) +
          ");",
      "INSERT INTO wdb_txs VALUES (" + sql_text(txid) + ", X'" + hex_encode(btc::serialize(tx)) +
          "', 1699999000);",
      "INSERT INTO wdb_anchors VALUES (" + sql_text(txid) + ", 5, " + sql_text(block5) + ", CAST(" +
          sql_text(anchor_json) + " AS BLOB));",
      "INSERT INTO wdb_descriptor_last_revealed VALUES (" + sql_text(receive_id) + ", 0);",
  };
  auto rows_file = dir.file("rows.sql");
  {
    std::ofstream out(rows_file);
    for (const auto& row : rows) out << row << "\n";
  }
  ASSERT_NO_FATAL_FAILURE(engine::testing::sqlite_cli(path, rows_file));

  auto w = open_main(path);
  ASSERT_TRUE(w) << text_of(w.error());
  EXPECT_EQ(query(path, "SELECT version FROM wdb_schemas WHERE name = 'wdb_txgraph'"), "3\n");
  EXPECT_EQ(query(path, "SELECT name FROM pragma_table_info('wdb_anchors') ORDER BY cid"),
            "txid\nblock_height\nblock_hash\nconfirmation_time\n");
  EXPECT_EQ(query(path, "SELECT txid, confirmation_time FROM wdb_anchors"), txid + "|1700000123\n");

  // The wallet reads the migrated rows: the coin is confirmed with its time.
  EXPECT_EQ(w->wallet.index().last_revealed(Keychain::External), 0u);
  EXPECT_EQ(w->wallet.balance().confirmed, 75'000u);
  auto unspent = w->wallet.list_unspent();
  ASSERT_EQ(unspent.size(), 1u);
  ASSERT_TRUE(unspent[0].position.anchor);
  EXPECT_EQ(unspent[0].position.anchor->confirmation_time, 1'700'000'123u);
}

TEST(AccountWallet, InMemoryWalletForLookingAtAnAccount) {
  auto [receive, change] = main_of(kAbandon);
  auto w = in_memory_wallet(receive, change, Network::Bitcoin);
  ASSERT_TRUE(w) << text_of(w.error());
  EXPECT_EQ(address(*w->peek_address(Keychain::External, 0)), kBip84FirstReceive);
  EXPECT_EQ(w->network(), Network::Bitcoin);
  // The engine's default look-ahead on both keychains; all of it only staged, never written.
  EXPECT_EQ(w->staged().indexer.derived_spks.size(), 2 * engine::kDefaultLookahead);

  struct Case {
    const char* name;
    std::string receive, change;
  };
  const Case cases[] = {
      {"garbage", "wpkh(nonsense)", change},
      {"multipath", receive, "wpkh(" + receive.substr(5, receive.find("/0/*") - 5) + "/<0;1>/*)"},
      {"the same descriptor twice", receive, receive},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = in_memory_wallet(c.receive, c.change, Network::Bitcoin);
    ASSERT_FALSE(r);
    EXPECT_EQ(text_of(r.error()), msg::WalletNotCreated);
  }
}
