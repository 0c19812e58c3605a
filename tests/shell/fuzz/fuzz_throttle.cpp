// Untrusted throttle.json: reading never crashes and never gives more than the cap.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/data_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnovell;
  if (size > 4096) return 0;
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() /
             ("tarnovell-fuzz-throttle-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  // A plain write: the reader is under test, not the disk.
  std::ofstream(dir / "throttle.json", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (read_throttle_count(dir) > 1000) std::abort();
  return 0;
}
