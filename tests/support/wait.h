// Waiting in a test for what another thread or process does: a condition polled until it holds
// or a deadline passes (a failing test then ends with its message instead of hanging), and the
// threads of this process as the kernel counts them.
#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace tarnovell::testing {

// True as soon as `holds()` is; false if it still is not after `limit`.
template <class Condition>
bool eventually(Condition holds, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline int thread_count() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

}  // namespace tarnovell::testing
