/*
 * Settles on German or English from the snapshot or, failing that, from the environment, which is
 * read anew on each such call.
 */
#include "language.h"

#include <cstdlib>
#include <string_view>

namespace tarnovell::widget {
namespace {

bool names_a_language(std::string_view entry) {
  if (entry.empty()) return false;
  // Cuts off encoding and modifier, so "C.UTF-8" is compared as "C" and names no language.
  std::string_view base = entry.substr(0, entry.find_first_of(".@"));
  return base != "C" && base != "POSIX";
}

}  // namespace

std::vector<std::string> preferred_languages() {
  std::vector<std::string> out;
  if (const char* list = std::getenv("LANGUAGE")) {
    std::string_view rest = list;
    while (!rest.empty()) {
      auto colon = rest.find(':');
      std::string_view entry = rest.substr(0, colon);
      if (names_a_language(entry)) out.emplace_back(entry);
      rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (!v || !*v) continue;
    if (names_a_language(v)) out.emplace_back(v);
    // The first variable with a value decides even when it names no language: with LC_ALL=C, a
    // German LANG is not looked at.
    break;
  }
  return out;
}

Lang system_lang(const std::vector<std::string>& preferred) {
  if (preferred.empty()) return Lang::en;
  const std::string& first = preferred.front();
  // Two letters decide, so "de_AT" and "DE" both match; the length check covers one-letter
  // entries.
  if (first.size() >= 2 && (first[0] == 'd' || first[0] == 'D') &&
      (first[1] == 'e' || first[1] == 'E')) {
    return Lang::de;
  }
  return Lang::en;
}

Lang system_lang() {
  return system_lang(preferred_languages());
}

Lang resolve_lang(const Snapshot& s) {
  if (s.lang == "de") return Lang::de;
  if (s.lang == "en") return Lang::en;
  return system_lang();
}

}  // namespace tarnovell::widget
