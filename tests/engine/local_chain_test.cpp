#include "engine/local_chain.h"

#include <gtest/gtest.h>

#include "btc/hash.h"
#include "fixture.h"

namespace tarnovell::engine {
namespace {

using testing::block;

// Blocks by height; a letter after the height names a fork ("2b"), none is the main line.
std::vector<BlockId> blocks(std::initializer_list<std::pair<std::uint32_t, std::uint8_t>> list) {
  std::vector<BlockId> out;
  for (auto [h, fork] : list) out.push_back(block(h, fork));
  return out;
}

LocalChain chain_of(const std::vector<BlockId>& bs) {
  LocalChainChangeSet c;
  for (const auto& b : bs) c.blocks[b.height] = b.hash;
  return *LocalChain::from_changeset(c);
}

TEST(LocalChain, UpdatesConnectOrAreRefused) {
  struct Case {
    const char* name;
    std::vector<BlockId> local, update;
    std::optional<std::vector<BlockId>> result;  // nullopt: refused
  };
  const Case cases[] = {
      {"extends the tip", blocks({{0, 0}, {1, 0}, {2, 0}}), blocks({{2, 0}, {3, 0}, {4, 0}}),
       blocks({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}})},
      {"fills gaps below the tip", blocks({{0, 0}, {5, 0}}), blocks({{0, 0}, {3, 0}}),
       blocks({{0, 0}, {3, 0}, {5, 0}})},
      {"reorganises above the agreement", blocks({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {7, 0}}),
       blocks({{1, 0}, {3, 1}, {4, 1}}), blocks({{0, 0}, {1, 0}, {3, 1}, {4, 1}})},
      {"shorter replacement drops the old tip", blocks({{0, 0}, {1, 0}, {2, 0}, {3, 0}}),
       blocks({{1, 0}, {2, 1}}), blocks({{0, 0}, {1, 0}, {2, 1}})},
      {"no common block", blocks({{0, 0}, {1, 0}}), blocks({{1, 1}, {2, 1}}), std::nullopt},
      {"another genesis", blocks({{0, 0}}), blocks({{0, 1}, {1, 1}}), std::nullopt},
      {"disagrees below its agreement", blocks({{0, 0}, {1, 0}, {2, 0}}), blocks({{1, 1}, {2, 0}}),
       std::nullopt},
      {"heights out of order", blocks({{0, 0}}), blocks({{2, 0}, {1, 0}}), std::nullopt},
      {"empty", blocks({{0, 0}}), {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto chain = chain_of(c.local);
    auto r = chain.apply_update(c.update);
    if (!c.result) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind, ErrorKind::CannotConnect);
      EXPECT_EQ(chain.blocks(), chain_of(c.local).blocks());
      continue;
    }
    ASSERT_TRUE(r) << r.error().what;
    EXPECT_EQ(chain.blocks(), chain_of(*c.result).blocks());
    // The changeset alone turns the old chain into the new one.
    auto replay = chain_of(c.local);
    replay.apply_changeset(*r);
    EXPECT_EQ(replay.blocks(), chain.blocks());
  }
}

TEST(LocalChain, RestatingKnownBlocksChangesNothing) {
  auto chain = chain_of(blocks({{0, 0}, {1, 0}, {2, 0}}));
  auto r = chain.apply_update(blocks({{1, 0}, {2, 0}}));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->empty());
}

TEST(LocalChain, GenesisHashesAreTheHashesOfTheGenesisHeaders) {
  // Each network's genesis header (version 1, no parent, merkle root, time, bits, nonce).
  struct Case {
    btc::Network network;
    const char* merkle_root;  // display order
    std::uint32_t time, bits, nonce;
  };
  const char* satoshi = "4a5e1e4baab89f3a32518a88c31bc87f618f76673e2cc77ab2127b7afdeda33b";
  const Case cases[] = {
      {btc::Network::Bitcoin, satoshi, 1231006505, 0x1d00ffff, 2083236893},
      {btc::Network::Testnet, satoshi, 1296688602, 0x1d00ffff, 414098458},
      {btc::Network::Testnet4, "7aa0a7ae1e223414cb807e40cd57e667b718e42aaf9306db9102fe28912b7b4e",
       1714777860, 0x1d00ffff, 393743547},
      {btc::Network::Signet, satoshi, 1598918400, 0x1e0377ae, 52613770},
      {btc::Network::Regtest, satoshi, 1296688602, 0x207fffff, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(btc::network_name(c.network));
    btc::Bytes header;
    auto u32 = [&](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) header.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    u32(1);
    header.resize(header.size() + 32, 0);
    auto root = *BlockHash::from_hex(c.merkle_root);
    btc::append(header, root.bytes);
    u32(c.time);
    u32(c.bits);
    u32(c.nonce);
    EXPECT_EQ(genesis_hash(c.network).bytes, btc::sha256d(header));
  }
}

}  // namespace
}  // namespace tarnovell::engine
