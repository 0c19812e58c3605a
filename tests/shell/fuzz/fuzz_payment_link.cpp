// Untrusted recipients typed or pasted into the send form: reading a payment link never crashes,
// an amount it takes is at most 21 million bitcoin, and a label is UTF-8 of at most 80
// characters.
#include <cstdlib>
#include <string>

#include "base/utf8.h"
#include "btc/transaction.h"
#include "commands/spend/recipient_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnovell;
  if (size > 8192) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  auto text = commands::split_recipient_text(input);
  if (!text.query) return 0;
  commands::ParsedRecipient out;
  int endpoints = 0;
  auto read = commands::read_link_query(*text.query, out, [&](const std::string& url) {
    if (!utf8_valid(url)) std::abort();
    return ++endpoints % 2 == 0;
  });
  if (out.amount && *out.amount > btc::kMaxMoney) std::abort();
  if (out.label) {
    auto points = utf8_decode(*out.label);
    if (!points || points->size() > 80) std::abort();
  }
  (void)read;
  return 0;
}
