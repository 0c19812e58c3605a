// One file written from several threads, each time with content taken at another moment, with
// the writing done outside the lock that guards the content. Each content draws a ticket while
// that lock is held; a write or removal whose ticket is older than the last one carried out is
// skipped, so an older content never replaces a newer one, in whatever order the writes run.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "base/app_error.h"

namespace tarnovell {

class OrderedFile {
 public:
  OrderedFile() = default;
  OrderedFile(const OrderedFile&) = delete;
  OrderedFile& operator=(const OrderedFile&) = delete;

  // Draw while holding the lock that guards the content.
  std::uint64_t ticket();
  // write_file_atomic, unless a later ticket was carried out already (then success). A failed
  // write counts as not carried out.
  Result<void> write(const std::filesystem::path& path, std::uint64_t ticket,
                     std::string_view content);
  // Deletes the file (a missing one is fine), unless a later ticket was carried out already.
  void remove(const std::filesystem::path& path, std::uint64_t ticket);

 private:
  std::atomic<std::uint64_t> next_{1};
  std::mutex m_;  // held across each write, so two writes never interleave
  std::uint64_t done_ = 0;
};

}  // namespace tarnovell
