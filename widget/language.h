// Which of its two languages a widget speaks: the snapshot's, else the user's first preferred
// language (German for every German variant, English for everything else).
#pragma once

#include <string>
#include <vector>

#include "snapshot.h"

namespace tarnovell::widget {

enum class Lang { de, en };

// The user's preferred languages, most preferred first: $LANGUAGE (a colon-separated list), then
// the first of $LC_ALL, $LC_MESSAGES and $LANG that is set. "C" and "POSIX" name no language.
std::vector<std::string> preferred_languages();

// German when the first preferred language, lower-cased, begins with "de"; English otherwise,
// also for an empty list.
Lang system_lang(const std::vector<std::string>& preferred);
Lang system_lang();

// The snapshot's "de" or "en" (exactly), else the system language.
Lang resolve_lang(const Snapshot& s);

}  // namespace tarnovell::widget
