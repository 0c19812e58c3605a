// Label text rules and the BIP-329 merge, and the bitcoin amount of a payment link.
#include <gtest/gtest.h>

#include "commands/coins/label_commands.h"
#include "commands/coins/receive_command.h"
#include "support/temp_dir.h"

namespace tarnovell::commands {
namespace {

using wallet::LabelKind;

TEST(LabelImport, MergesRecordsSkipsOthersAndRefusesNonJsonWhole) {
  wallet::LabelStore book{"/nonexistent/labels.jsonl", {}};
  book.entries[{LabelKind::Tx, "aa"}] = "alt";
  book.entries[{LabelKind::Addr, "keep"}] = "bleibt";
  const std::string text =
      "{\"type\":\"tx\",\"ref\":\"aa\",\"label\":\"neu\",\"origin\":\"x\"}\r\n"
      "[\"output\",\"aa:1\",\"Münze\"]\n"
      "\n"
      "{\"type\":\"pubkey\",\"ref\":\"02ab\",\"label\":\"fremd\"}\n"
      "{\"type\":\"addr\",\"ref\":\"d\",\"ref\":\"e\",\"label\":\"doppelt\"}\n"
      "{\"type\":\"addr\",\"ref\":\"empty\",\"label\":\" \\u200b \"}\n"
      "{\"type\":\"addr\",\"ref\":\"" +
      std::string(101, 'r') +
      "\",\"label\":\"lang\"}\n"
      "{\"type\":{\"addr\":null},\"ref\":\"cut\",\"label\":\"" +
      std::string(121, 'x') + "\"}";
  auto merged = merge_bip329(book, text);
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->taken, 3u);
  const wallet::LabelEntries want = {
      {{LabelKind::Tx, "aa"}, "neu"},
      {{LabelKind::Addr, "cut"}, std::string(120, 'x')},
      {{LabelKind::Addr, "keep"}, "bleibt"},
      {{LabelKind::Output, "aa:1"}, "Münze"},
  };
  EXPECT_EQ(merged->merged.entries, want);

  auto bad = merge_bip329(book, text + "\n{\"type\":\"tx\"");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().display(), "Keine gültige BIP329-Datei");
}

// What a label command does with a book: the changed book, its file, then the book takes it.
Result<void> set_label_in(wallet::LabelStore& book, LabelKind kind, std::string_view ref,
                          std::string_view text) {
  auto changed = with_label(book, kind, ref, text);
  if (!changed) return fail(changed.error());
  if (auto saved = save_labels(*changed); !saved) return saved;
  book.entries = std::move(changed->entries);
  return {};
}

TEST(LabelImport, SetLabelCleansTrimsAndLimits) {
  tarnovell::testing::TempDir dir;
  wallet::LabelStore book{dir.file("labels.jsonl"), {}};
  ASSERT_TRUE(set_label_in(book, LabelKind::Tx, "t", "  Miete\nJuni \u200b"));
  EXPECT_EQ(*book.find(LabelKind::Tx, "t"), "MieteJuni");
  auto too_long = set_label_in(book, LabelKind::Tx, "t", std::string(121, 'y'));
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().display(), "Label: höchstens 120 Zeichen");
  EXPECT_EQ(*book.find(LabelKind::Tx, "t"), "MieteJuni");
  ASSERT_TRUE(set_label_in(book, LabelKind::Tx, "t", std::string(120, 'y')));
  EXPECT_EQ(book.find(LabelKind::Tx, "t")->size(), 120u);
  ASSERT_TRUE(set_label_in(book, LabelKind::Tx, "t", "   "));
  EXPECT_EQ(book.find(LabelKind::Tx, "t"), nullptr);
}

TEST(LabelImport, SetLabelThatCannotBeWrittenChangesNothing) {
  wallet::LabelStore book{"/nonexistent/dir/labels.jsonl", {{{LabelKind::Tx, "t"}, "alt"}}};
  const auto before = book.entries;
  for (const char* text : {"neu", ""}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(set_label_in(book, LabelKind::Tx, "t", text));
    EXPECT_EQ(book.entries, before);
  }
}

TEST(ReceiveLink, AmountInBitcoinOnIntegers) {
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {150'000'000, "1.5"},        {100'000'000, "1"},
      {12'345, "0.00012345"},      {1, "0.00000001"},
      {1'890'000'000, "18.9"},     {2'100'000'000'000'000, "21000000"},
      {123'456'789, "1.23456789"}, {18'446'744'073'709'551'615ULL, "184467440737.09551615"},
  };
  for (const auto& [sats, text] : cases) EXPECT_EQ(btc_amount_text(sats), text) << sats;
}

}  // namespace
}  // namespace tarnovell::commands
