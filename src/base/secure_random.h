// The one source of secure randomness: the kernel's (getrandom). Without it the process cannot
// go on safely, so a failure ends it.
#pragma once

#include <cstdint>
#include <span>

namespace tarnovell {

void secure_random(std::span<std::uint8_t> out);
std::uint64_t secure_random_u64();

}  // namespace tarnovell
