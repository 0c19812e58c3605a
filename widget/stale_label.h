// The "As of" label a widget shows once its snapshot is an hour old.
#pragma once

#include <optional>
#include <string>

#include "language.h"

namespace tarnovell::widget {

inline constexpr double kStaleSeconds = 3600;

// None while now - at is below an hour (also when `at` lies ahead). Otherwise "As of " or
// "Stand " and `at`: the short time (en_US or de_DE) when `at` and `now` fall on the same day
// in the process's time zone, else day and abbreviated month as the locale arranges "dMMM".
// Both times are seconds since 1970.
std::optional<std::string> stale_label(double at, double now, Lang lang);

}  // namespace tarnovell::widget
