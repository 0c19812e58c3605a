// The JSON value type by name only, for headers that declare functions over it; a file that reads
// or builds JSON includes base/json.h.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace tarnovell {

using Json = nlohmann::ordered_json;

}  // namespace tarnovell
