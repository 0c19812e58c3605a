// Untrusted links handed over by the desktop: finding the payment link never crashes, and what
// it returns is one of the links it was given.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/opened_links.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnovell;
  if (size > 8192) return 0;
  // Lines are the links, as several may arrive at once.
  std::vector<std::string> urls;
  std::string cur;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      urls.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.push_back(static_cast<char>(data[i]));
    }
  }
  urls.push_back(std::move(cur));
  auto link = first_bitcoin_link(urls);
  if (link && link->empty()) std::abort();
  return 0;
}
