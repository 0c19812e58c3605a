// Finalizing signed PSBTs of real wallets: what is not final yet comes back unchanged, what is
// final goes to the regtest chain server, whose bcoin checks judge it; implausible fees and
// transactions changed while signing are refused.
#include "commands/finalize_psbt.h"

#include <gtest/gtest.h>

#include <functional>

#include "btc/bip32.h"
#include "btc/psbt_sign.h"
#include "btc/sighash.h"
#include "chain/fixture/wallet_on_chain.h"
#include "engine/psbt_finalizer.h"
#include "engine/tx_builder.h"
#include "wallet/account_wallet_fixture.h"
#include "wallet/psbt_signers.h"
#include "wallet/signature_needs.h"
#include "wallet/spending_paths.h"

namespace tarnovell::commands {
namespace {

using test::broadcast;
using test::ChainServer;
using test::fund;
using test::mine;
using wallet::AccountWallet;
using wallet::testing::account_wallet;
using wallet::testing::pub;
using wallet::testing::pub_hex;
using wallet::testing::test_key;

// Partial signatures of the keys on every input, over the PSBT's transaction as it is now.
void sign_wsh(btc::Psbt& psbt, std::initializer_list<const btc::PrivateKey*> keys) {
  for (std::size_t i = 0; i < psbt.inputs.size(); ++i) {
    auto& in = psbt.inputs[i];
    auto digest = *btc::segwit_v0_sighash(psbt.tx, i, in.witness_script->bytes,
                                          in.witness_utxo->value, btc::SIGHASH_ALL);
    for (const auto* k : keys) {
      auto sig = btc::ecdsa_sign(*k, digest);
      sig.push_back(btc::SIGHASH_ALL);
      in.partial_sigs[pub(*k)] = sig;
    }
  }
}

btc::Script elsewhere() {
  return btc::p2wpkh_script(btc::hash160(pub(test_key("elsewhere"))));
}

engine::BuiltTx build(AccountWallet& aw, std::uint64_t amount,
                      std::vector<btc::OutPoint> coins = {},
                      std::optional<std::uint32_t> csv = std::nullopt) {
  engine::TxRequest rq;
  rq.recipients = {{elsewhere(), amount}};
  rq.fee_rate = 1'000;
  rq.must_spend = std::move(coins);
  rq.only_must_spend = !rq.must_spend.empty();
  rq.csv_sequence = csv;
  auto built = engine::build_tx(aw.wallet, rq);
  EXPECT_TRUE(built) << (built ? "" : built.error().what);
  return *built;
}

std::string error_of(const Result<FinalizeResult>& r) {
  return r ? "" : r.error().display();
}

class FinalizePsbt : public test::ChainServerSuite {
 protected:
  AccountWallet multisig() {
    auto aw = account_wallet(dir_,
                             "wsh(multi(2," + pub_hex(keys_[0]) + "," + pub_hex(keys_[1]) + "," +
                                 pub_hex(keys_[2]) + "))",
                             wallet::kind::Multisig{2, 3});
    return aw;
  }

  tarnovell::testing::TempDir dir_;
  btc::PrivateKey keys_[3] = {test_key("fin a"), test_key("fin b"), test_key("fin c")};
};

TEST_F(FinalizePsbt, MultisigWaitsForItsThresholdThenIsAccepted) {
  auto aw = multisig();
  fund(*server_, aw.wallet, *aw.wallet.peek_address(engine::Keychain::External, 0), 80'000);
  auto built = build(aw, 20'000);
  auto psbt = built.psbt;
  sign_wsh(psbt, {&keys_[2]});
  auto one = finalize_psbt(aw, psbt, built.psbt.tx);
  ASSERT_TRUE(one) << error_of(one);
  ASSERT_TRUE(std::holds_alternative<btc::Psbt>(*one));
  EXPECT_EQ(std::get<btc::Psbt>(*one), psbt);

  sign_wsh(psbt, {&keys_[0]});
  auto two = finalize_psbt(aw, psbt, built.psbt.tx);
  ASSERT_TRUE(two) << error_of(two);
  ASSERT_TRUE(std::holds_alternative<btc::Transaction>(*two));
  const auto& tx = std::get<btc::Transaction>(*two);
  EXPECT_EQ(broadcast(*server_, tx), btc::txid(tx).to_hex());
}

TEST_F(FinalizePsbt, HeirBeforeTheTimelockGetsThePsbtBack) {
  auto owner = test_key("fin owner"), heir = test_key("fin heir");
  constexpr std::uint16_t kBlocks = 3;
  auto aw = account_wallet(dir_,
                           "wsh(or_d(pk(" + pub_hex(owner) + "),and_v(v:pkh(" + pub_hex(heir) +
                               "),older(" + std::to_string(kBlocks) + "))))",
                           wallet::kind::Inheritance{kBlocks, wallet::Role::Heir});
  fund(*server_, aw.wallet, *aw.wallet.peek_address(engine::Keychain::External, 0), 50'000);
  auto csv = wallet::inheritance_path(aw, 1);
  ASSERT_TRUE(csv);
  ASSERT_EQ(*csv, kBlocks);

  auto early = build(aw, 10'000, {}, *csv);
  auto psbt = early.psbt;
  sign_wsh(psbt, {&heir});
  auto r = finalize_psbt(aw, psbt, early.psbt.tx);
  ASSERT_TRUE(r) << error_of(r);
  ASSERT_TRUE(std::holds_alternative<btc::Psbt>(*r));
  EXPECT_EQ(std::get<btc::Psbt>(*r), psbt);

  mine(*server_, aw.wallet, kBlocks - 1);
  auto late = build(aw, 10'000, {}, *csv);
  psbt = late.psbt;
  sign_wsh(psbt, {&heir});
  auto final_tx = finalize_psbt(aw, psbt, late.psbt.tx);
  ASSERT_TRUE(final_tx) << error_of(final_tx);
  ASSERT_TRUE(std::holds_alternative<btc::Transaction>(*final_tx));
  const auto& tx = std::get<btc::Transaction>(*final_tx);
  EXPECT_EQ(broadcast(*server_, tx), btc::txid(tx).to_hex());
}

TEST_F(FinalizePsbt, VaultPathsCarryTheirTimelockAndSignatures) {
  btc::PrivateKey k[6] = {test_key("fv 0"), test_key("fv 1"), test_key("fv 2"),
                          test_key("fv 3"), test_key("fv 4"), test_key("fv 5")};
  // (2 of 3, no timelock), (1 of 2, 2 blocks), (1 of 1, 4 blocks).
  auto text = "wsh(or_d(multi(2," + pub_hex(k[0]) + "," + pub_hex(k[1]) + "," + pub_hex(k[2]) +
              "),or_i(and_v(v:multi(1," + pub_hex(k[3]) + "," + pub_hex(k[4]) +
              "),older(2)),and_v(v:pkh(" + pub_hex(k[5]) + "),older(4)))))";
  auto aw = account_wallet(
      dir_, text, wallet::kind::Vault{6, {{2, {0, 1, 2}, 0}, {1, {3, 4}, 2}, {1, {5}, 4}}, 0});
  auto script = *aw.wallet.peek_address(engine::Keychain::External, 0);
  fund(*server_, aw.wallet, script, 40'000);
  auto coins = aw.wallet.list_unspent();
  ASSERT_EQ(coins.size(), 1u);

  // Path 1: one key after two blocks; the builder puts the timelock into the sequence.
  auto csv = wallet::vault_path(aw, 1);
  ASSERT_TRUE(csv) << csv.error().display();
  ASSERT_EQ(*csv, 2u);
  auto early = build(aw, 10'000, {coins[0].outpoint}, *csv);
  EXPECT_EQ(early.psbt.tx.inputs[0].sequence, 2u);
  EXPECT_EQ(wallet::input_vault_path(aw, early.psbt.tx.inputs), 1u);
  EXPECT_EQ(wallet::required_signatures(aw, early.psbt.tx.inputs), 1u);
  auto psbt = early.psbt;
  sign_wsh(psbt, {&k[4]});
  auto r = finalize_psbt(aw, psbt, early.psbt.tx);
  ASSERT_TRUE(r) << error_of(r);
  EXPECT_TRUE(std::holds_alternative<btc::Psbt>(*r)) << "one block is not two";
  mine(*server_, aw.wallet, 1);
  auto late = build(aw, 10'000, {coins[0].outpoint}, *csv);
  psbt = late.psbt;
  sign_wsh(psbt, {&k[4]});
  r = finalize_psbt(aw, psbt, late.psbt.tx);
  ASSERT_TRUE(r) << error_of(r);
  ASSERT_TRUE(std::holds_alternative<btc::Transaction>(*r));
  EXPECT_EQ(broadcast(*server_, std::get<btc::Transaction>(*r)),
            btc::txid(std::get<btc::Transaction>(*r)).to_hex());

  // Path 0: two of the three keys, no timelock, replaceable.
  ASSERT_EQ(*wallet::vault_path(aw, 0), std::nullopt);
  fund(*server_, aw.wallet, script, 40'000);
  btc::OutPoint fresh;
  for (const auto& c : aw.wallet.list_unspent())
    if (c.outpoint != coins[0].outpoint) fresh = c.outpoint;
  auto now = build(aw, 10'000, {fresh});
  EXPECT_EQ(now.psbt.tx.inputs[0].sequence, 0xFFFFFFFDu);
  EXPECT_EQ(wallet::required_signatures(aw, now.psbt.tx.inputs), 2u);
  psbt = now.psbt;
  sign_wsh(psbt, {&k[1]});
  r = finalize_psbt(aw, psbt, now.psbt.tx);
  ASSERT_TRUE(r) << error_of(r);
  EXPECT_TRUE(std::holds_alternative<btc::Psbt>(*r));
  sign_wsh(psbt, {&k[2]});
  r = finalize_psbt(aw, psbt, now.psbt.tx);
  ASSERT_TRUE(r) << error_of(r);
  ASSERT_TRUE(std::holds_alternative<btc::Transaction>(*r));
  EXPECT_EQ(broadcast(*server_, std::get<btc::Transaction>(*r)),
            btc::txid(std::get<btc::Transaction>(*r)).to_hex());
}

// A seed's signer: the master key serves every path below it.
struct Seed {
  btc::ExtendedPrivateKey master;
  std::uint32_t fingerprint = 0;

  explicit Seed(std::string_view name)
      : master(
            *btc::master_key_from_seed(btc::sha256(btc::as_bytes(name)), btc::NetworkKind::Test)),
        fingerprint(btc::key_fingerprint(btc::neuter(master).key)) {}

  // "[fingerprint/48'/1'/account'/2']tpub…/0/*"
  std::string key(std::uint32_t account) const {
    btc::DerivationPath path = {48 | btc::kHardened, 1 | btc::kHardened, account | btc::kHardened,
                                2 | btc::kHardened};
    auto xpub = btc::neuter(*btc::derive_path(master, path));
    return btc::format_key_origin({fingerprint, path}) + btc::encode_xpub(xpub) + "/0/*";
  }

  std::size_t sign(btc::Psbt& psbt) const {
    auto n =
        btc::sign_psbt(psbt,
                       [this](std::uint32_t fp,
                              const btc::DerivationPath& path) -> std::optional<btc::PrivateKey> {
                         if (fp != fingerprint) return std::nullopt;
                         auto k = btc::derive_path(master, path);
                         if (!k) return std::nullopt;
                         return std::move(k->key);
                       });
    EXPECT_TRUE(n);
    return n ? *n : 0;
  }
};

TEST_F(FinalizePsbt, SignersCountByTheirSeedsFingerprint) {
  // Two of the three keys come from one seed: signing with it counts as one signer.
  Seed a("fin seed a"), b("fin seed b");
  auto aw =
      account_wallet(dir_, "wsh(sortedmulti(2," + a.key(0) + "," + a.key(1) + "," + b.key(0) + "))",
                     wallet::kind::Multisig{2, 3});
  fund(*server_, aw.wallet, *aw.wallet.peek_address(engine::Keychain::External, 0), 50'000);
  auto built = build(aw, 10'000);
  auto psbt = built.psbt;
  EXPECT_EQ(a.sign(psbt), 2u);
  EXPECT_EQ(psbt.inputs[0].partial_sigs.size(), 2u);
  EXPECT_EQ(wallet::psbt_signature_count(psbt), 1u);
  auto r = finalize_psbt(aw, psbt, built.psbt.tx);
  ASSERT_TRUE(r) << error_of(r);
  EXPECT_TRUE(std::holds_alternative<btc::Psbt>(*r));

  EXPECT_EQ(b.sign(psbt), 1u);
  EXPECT_EQ(wallet::psbt_signature_count(psbt), 2u);
  r = finalize_psbt(aw, psbt, built.psbt.tx);
  ASSERT_TRUE(r) << error_of(r);
  ASSERT_TRUE(std::holds_alternative<btc::Transaction>(*r));
  EXPECT_EQ(broadcast(*server_, std::get<btc::Transaction>(*r)),
            btc::txid(std::get<btc::Transaction>(*r)).to_hex());
}

// A single-key send whose one output leaves exactly `rate` sat/kWU of the final weight as fee.
btc::Psbt signed_at_rate(const AccountWallet& aw, const btc::PrivateKey& key, btc::Psbt psbt,
                         std::uint64_t rate) {
  auto value_in = psbt.inputs[0].witness_utxo->value;
  auto code = btc::p2pkh_script(btc::hash160(pub(key)));
  std::size_t weight = 0;
  // Signature lengths vary by a byte: retry, with another lock time for another signature, until
  // a value signs to the weight it was set for.
  auto lock_time = psbt.tx.lock_time;
  for (std::uint32_t round = 0; round < 40; ++round) {
    psbt.tx.outputs[0].value = value_in - rate * weight / 1000;
    psbt.tx.lock_time = lock_time - round;
    auto digest = *btc::segwit_v0_sighash(psbt.tx, 0, code.bytes, value_in, btc::SIGHASH_ALL);
    auto sig = btc::ecdsa_sign(key, digest);
    sig.push_back(btc::SIGHASH_ALL);
    psbt.inputs[0].partial_sigs = {{pub(key), sig}};
    auto copy = psbt;
    EXPECT_EQ(engine::finalize_psbt(aw.wallet, copy), 1u);
    auto w = btc::weight(*engine::extract_transaction(copy));
    if (w == weight && (rate * weight) % 1000 == 0) return psbt;
    weight = w;
  }
  ADD_FAILURE() << "no weight to settle on";
  return psbt;
}

TEST_F(FinalizePsbt, FeeRateLimitIs2000SatPerVbyte) {
  auto key = test_key("fin single");
  auto aw = account_wallet(dir_, "wpkh(" + pub_hex(key) + ")", wallet::kind::Main{});
  fund(*server_, aw.wallet, *aw.wallet.peek_address(engine::Keychain::External, 0), 2'000'000);
  engine::TxRequest rq;
  rq.drain_to = elsewhere();
  rq.drain_wallet = true;
  rq.fee_rate = 1'000;
  auto built = engine::build_tx(aw.wallet, rq);
  ASSERT_TRUE(built) << built.error().what;
  ASSERT_EQ(built->psbt.tx.outputs.size(), 1u);

  auto at_limit = signed_at_rate(aw, key, built->psbt, 500'000);
  auto ok = finalize_psbt(aw, at_limit, at_limit.tx);
  ASSERT_TRUE(ok) << error_of(ok);
  EXPECT_TRUE(std::holds_alternative<btc::Transaction>(*ok));

  auto above = signed_at_rate(aw, key, built->psbt, 750'000);
  EXPECT_EQ(error_of(finalize_psbt(aw, above, above.tx)),
            "Gebühr ist unplausibel hoch – abgebrochen");

  // Outputs worth more than the inputs.
  auto more = at_limit;
  more.tx.outputs[0].value = more.inputs[0].witness_utxo->value + 1;
  EXPECT_EQ(error_of(finalize_psbt(aw, more, more.tx)),
            "Gebühr ist unplausibel hoch – abgebrochen");
}

TEST_F(FinalizePsbt, TransactionsChangedWhileSigningAreRefused) {
  auto aw = multisig();
  auto script = *aw.wallet.peek_address(engine::Keychain::External, 0);
  fund(*server_, aw.wallet, script, 60'000);
  fund(*server_, aw.wallet, script, 30'000);
  auto coins = aw.wallet.list_unspent();
  ASSERT_EQ(coins.size(), 2u);
  auto built = build(aw, 20'000, {coins[0].outpoint});
  auto other = build(aw, 10'000, {coins[1].outpoint});
  ASSERT_TRUE(built.change_output);
  auto change = *built.change_output;
  auto recipient = 1 - change;

  struct Case {
    const char* what;
    std::function<void(btc::Psbt&)> change;
  } cases[] = {
      {"amount changed", [&](btc::Psbt& p) { p.tx.outputs[recipient].value -= 1'000; }},
      {"output added",
       [&](btc::Psbt& p) {
         p.tx.outputs[change].value -= 1'000;
         p.tx.outputs.push_back({1'000, elsewhere()});
         p.outputs.emplace_back();
       }},
      {"input added",
       [&](btc::Psbt& p) {
         p.tx.inputs.push_back(other.psbt.tx.inputs[0]);
         p.inputs.push_back(other.psbt.inputs[0]);
       }},
      {"input replaced",
       [&](btc::Psbt& p) {
         p.tx.inputs[0] = other.psbt.tx.inputs[0];
         p.inputs[0] = other.psbt.inputs[0];
         // Keep the fee plausible when the other coin is the smaller one.
         auto was = built.psbt.inputs[0].witness_utxo->value;
         auto now = other.psbt.inputs[0].witness_utxo->value;
         if (now < was) p.tx.outputs[change].value -= was - now;
       }},
  };
  for (const auto& c : cases) {
    auto psbt = built.psbt;
    c.change(psbt);
    sign_wsh(psbt, {&keys_[0], &keys_[1]});
    EXPECT_EQ(error_of(finalize_psbt(aw, psbt, built.psbt.tx)),
              "Transaktion wurde beim Signieren verändert – abgebrochen")
        << c.what;
  }
  // Unchanged, the same signers' transaction is final.
  auto psbt = built.psbt;
  sign_wsh(psbt, {&keys_[0], &keys_[1]});
  auto r = finalize_psbt(aw, psbt, built.psbt.tx);
  ASSERT_TRUE(r) << error_of(r);
  EXPECT_TRUE(std::holds_alternative<btc::Transaction>(*r));
}

}  // namespace
}  // namespace tarnovell::commands
