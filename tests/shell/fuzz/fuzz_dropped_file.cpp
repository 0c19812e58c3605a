// Untrusted files dropped on the window: reading a PSBT from them never crashes, and what it
// gives is base64 text starting "cHNidP".
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/dropped_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnovell;
  if (size > 65536) return 0;
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("tarnovell-fuzz-dropped-" + std::to_string(::getpid()) + ".psbt");
  // A plain write: the reader is under test, not the disk.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  auto psbt = psbt_from_dropped({path});
  if (psbt && psbt->rfind("cHNidP", 0) != 0) std::abort();
  return 0;
}
