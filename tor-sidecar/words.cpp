#include "words.h"

#include "base/utf8.h"

namespace tarnovell::tor {

bool is_utf8(std::string_view s) {
  return utf8_decode(s).has_value();
}

std::vector<std::string> split_words(std::string_view s) {
  std::vector<std::string> words;
  auto cps = utf8_decode(s);
  if (!cps) return words;
  std::string word;
  bool in_word = false;
  for (char32_t c : *cps) {
    if (is_unicode_space(c)) {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else {
      utf8_append(word, c);
      in_word = true;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

std::string trim_end(std::string_view s) {
  auto cps = utf8_decode(s);
  if (!cps) return std::string(s);
  while (!cps->empty() && is_unicode_space(cps->back())) cps->pop_back();
  return utf8_encode(*cps);
}

std::string trim(std::string_view s) {
  return trim_unicode_space(s);
}

}  // namespace tarnovell::tor
