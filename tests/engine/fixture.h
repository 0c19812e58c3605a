// Test fixtures of the wallet engine: temporary directories and transactions made in-process.
#pragma once

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "btc/descriptor.h"
#include "btc/hash.h"
#include "btc/keys.h"
#include "btc/script.h"
#include "btc/transaction.h"
#include "engine/block_id.h"
#include "engine/descriptor_keychain.h"

namespace tarnovell::engine::testing {

using tarnovell::testing::TempDir;

inline std::string fixture_path(const std::string& name) {
  return std::string(TARNOVELL_SOURCE_DIR) + "/tests/fixtures/engine/" + name;
}

// Runs an SQL file through the sqlite3 command line, the way an older program left a database.
inline void sqlite_cli(const std::string& db, const std::string& sql_file) {
  std::string cmd = "sqlite3 '" + db + "' < '" + sql_file + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// A distinct P2WPKH script per tag, standing in for a derived address.
inline btc::Script script_for(std::uint32_t tag) {
  std::uint8_t b[4] = {static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(tag >> 8),
                       static_cast<std::uint8_t>(tag >> 16), static_cast<std::uint8_t>(tag >> 24)};
  return btc::p2wpkh_script(btc::hash160(btc::ByteSpan(b, 4)));
}

inline BlockHash block_hash(std::uint32_t height, std::uint8_t fork = 0) {
  BlockHash h;
  h.bytes[0] = static_cast<std::uint8_t>(height);
  h.bytes[1] = static_cast<std::uint8_t>(height >> 8);
  h.bytes[2] = static_cast<std::uint8_t>(height >> 16);
  h.bytes[31] = fork;
  return h;
}

inline BlockId block(std::uint32_t height, std::uint8_t fork = 0) {
  return {height, block_hash(height, fork)};
}

// A transaction spending the given outpoints (RBF-signalling) into outputs of the given values.
inline btc::Transaction make_tx(const std::vector<btc::OutPoint>& spends,
                                const std::vector<btc::TxOut>& outputs) {
  btc::Transaction tx;
  for (const auto& op : spends) tx.inputs.push_back({op, {}, 0xfffffffd, {}});
  tx.outputs = outputs;
  return tx;
}

// A funding transaction from outside the wallet: its input spends an unknown outpoint.
inline btc::Transaction funding_tx(std::uint32_t salt, const std::vector<btc::TxOut>& outputs) {
  btc::OutPoint foreign;
  foreign.txid.bytes[0] = 0xee;
  foreign.txid.bytes[1] = static_cast<std::uint8_t>(salt);
  foreign.txid.bytes[2] = static_cast<std::uint8_t>(salt >> 8);
  foreign.txid.bytes[3] = static_cast<std::uint8_t>(salt >> 16);
  return make_tx({foreign}, outputs);
}

// A key of its own per name, for signing in tests.
inline btc::PrivateKey test_key(std::string_view name) {
  return *btc::PrivateKey::from_bytes(btc::sha256(btc::as_bytes(name)));
}

// The compressed public key.
inline btc::Bytes pub(const btc::PrivateKey& k) {
  return btc::public_key(k).serialize(true);
}

inline std::string pub_hex(const btc::PrivateKey& k) {
  return btc::to_hex(pub(k));
}

// The engine keychain of a single-path descriptor (one without wildcard gives the same script
// at every index).
inline KeychainDescriptor keychain(const std::string& text) {
  auto d = btc::parse_descriptor(text);
  EXPECT_TRUE(d) << text << ": " << (d ? "" : d.error().what);
  auto k = descriptor_keychain(*d);
  EXPECT_TRUE(k) << (k ? "" : k.error().what);
  return *k;
}

}  // namespace tarnovell::engine::testing
