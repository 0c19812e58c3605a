#include "wallet/quick_unlock_file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <filesystem>

#include "base/file_read.h"
#include "base/hex.h"
#include "platform/keychain.h"
#include "wallet/tags.h"

namespace fs = std::filesystem;
using namespace tarnovell;
using namespace tarnovell::wallet;

namespace {

using tarnovell::testing::TempDir;

QuickPlain sample_plain() {
  QuickPlain p;
  p.network.append("signet");
  p.fingerprint.append("73c5da0a");
  p.cosigner.append(
      "[73c5da0a/48'/1'/0'/"
      "2']"
      "tpubDFH9dgzveyD8zTbPUFuLrGmCydNvxehyNdUXKJAQN8x4aZ4j6UZqGfnqFrD4NqyaTVGKbvEW54tsvPTK2UoSbCC1"
      "PJY8iCNiwTL3RWZEheQ");
  p.mac.append(std::string(64, 'a'));
  p.external.append("wpkh([73c5da0a/84'/1'/0']tpub/0/*)#abcdefgh");
  p.internal.append("wpkh([73c5da0a/84'/1'/0']tpub/1/*)#hgfedcba");
  return p;
}

std::optional<SecureBytes> stored_key() {
  auto r = platform::keychain_read(kQuickKeychainService, kQuickKeychainAccount);
  return r && r->has_value() ? std::optional<SecureBytes>((*r)->clone()) : std::nullopt;
}

}  // namespace

// These run against a real gnome-keyring on a private bus (see tests/platform/with_keyring.sh).
TEST(QuickUnlockFile, WritesOneLineAndDecryptsWithTheStoredKey) {
  TempDir dir;
  const auto path = dir.path() / kQuickUnlockFile;
  const std::vector<std::uint8_t> biometry = {0x01, 0xab, 0x00, 0xff, 0x10};
  ASSERT_TRUE(write_quick_unlock(path, sample_plain(), biometry));

  const std::string text = *read_file(path);
  EXPECT_EQ(text.find_first_of(" \n"), std::string::npos);
  EXPECT_EQ(text.rfind("{\"v\":1,\"biometry\":\"01ab00ff10\",\"nonce\":\"", 0), 0u);
  EXPECT_NE(text.find("\",\"ct\":\""), std::string::npos);
  EXPECT_EQ(quick_aad("01ab00ff10"), std::string(kQuickTag) + "|v1|01ab00ff10");

  auto file = parse_quick_file(text);
  ASSERT_TRUE(file);
  auto key = stored_key();
  ASSERT_TRUE(key);
  EXPECT_EQ(key->size(), 32u);
  auto payload = decrypt_quick_payload(*file, key->span());
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->view().rfind("{\"network\":\"signet\",\"fingerprint\":\"73c5da0a\",", 0), 0u);
  auto plain = parse_plain(payload->view());
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->cosigner.view(), sample_plain().cosigner.view());
  EXPECT_EQ(plain->internal.view(), sample_plain().internal.view());

  // The biometry state is authenticated: an edited one no longer decrypts.
  QuickFile edited = *file;
  edited.biometry = "01ab00ff11";
  EXPECT_FALSE(decrypt_quick_payload(edited, key->span()));
  SecureBytes wrong_size(31);
  EXPECT_FALSE(decrypt_quick_payload(*file, wrong_size.span()));
}

TEST(QuickUnlockFile, AFailedFileWriteLeavesNoKeychainItem) {
  TempDir dir;
  ASSERT_TRUE(write_quick_unlock(dir.path() / kQuickUnlockFile, sample_plain(), {}));
  ASSERT_TRUE(stored_key());
  auto r = write_quick_unlock(dir.path() / "missing" / kQuickUnlockFile, sample_plain(), {});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is_io());
  EXPECT_FALSE(stored_key());
}

TEST(QuickUnlockFile, DeleteRemovesFileAndItem) {
  TempDir dir;
  const auto path = dir.path() / kQuickUnlockFile;
  ASSERT_TRUE(write_quick_unlock(path, sample_plain(), {}));
  EXPECT_TRUE(delete_quick_unlock_item(path));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(stored_key());
  EXPECT_FALSE(delete_quick_unlock_item(path));
}

TEST(QuickUnlockFile, PayloadFromTheWalletKeys) {
  auto master = derive_master_key(
      VaultSecret{SecureString(std::string_view("abandon abandon abandon abandon abandon abandon "
                                                "abandon abandon abandon abandon abandon about")),
                  SecureString()},
      btc::Network::Signet);
  auto keys = derive_wallet_keys(*master);
  ASSERT_TRUE(keys);
  QuickPlain p = quick_plain(*keys);
  EXPECT_EQ(p.network.view(), "signet");
  EXPECT_EQ(p.fingerprint.view(), "73c5da0a");
  EXPECT_EQ(p.cosigner.view().substr(0, 29), "[73c5da0a/48'/1'/0'/2']tpubDF");
  EXPECT_EQ(p.mac.view(), hex_encode(keys->mac_key.span()));
  EXPECT_EQ(p.external.view(), keys->external);
  EXPECT_EQ(p.internal.view(), keys->internal);
}

TEST(QuickUnlockFile, ParsersRequireEveryKeyOnce) {
  EXPECT_FALSE(parse_quick_file(R"({"v":1,"biometry":"","nonce":""})"));
  EXPECT_FALSE(parse_quick_file(R"({"v":1,"v":1,"biometry":"","nonce":"","ct":""})"));
  EXPECT_FALSE(parse_quick_file(R"({"v":-1,"biometry":"","nonce":"","ct":""})"));
  EXPECT_TRUE(parse_quick_file(R"({"ct":"","nonce":"","biometry":"","v":1,"x":0})"));
  EXPECT_FALSE(parse_plain(R"({"network":"signet"})"));
  EXPECT_FALSE(parse_plain(
      R"({"network":1,"fingerprint":"","cosigner":"","mac":"","external":"","internal":""})"));
}

// Runs with the session bus pointing nowhere.
TEST(QuickUnlockWithoutKeychain, RefusedKeychainWritesNoFile) {
  TempDir dir;
  const auto path = dir.path() / kQuickUnlockFile;
  auto r = write_quick_unlock(path, sample_plain(), {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "Der Schlüsselbund hat den Zugriff verweigert");
  EXPECT_FALSE(fs::exists(path));
}
