// Optional values in replies and files: the value, or null when absent.
#pragma once

#include <optional>

#include "base/json.h"

namespace tarnovell {

template <class T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace tarnovell
