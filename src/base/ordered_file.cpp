#include "base/ordered_file.h"

#include <system_error>

#include "base/atomic_file.h"

namespace tarnovell {

std::uint64_t OrderedFile::ticket() {
  return next_.fetch_add(1);
}

Result<void> OrderedFile::write(const std::filesystem::path& path, std::uint64_t ticket,
                                std::string_view content) {
  std::lock_guard hold(m_);
  if (ticket <= done_) return {};
  auto written = write_file_atomic(path, content);
  if (written) done_ = ticket;
  return written;
}

void OrderedFile::remove(const std::filesystem::path& path, std::uint64_t ticket) {
  std::lock_guard hold(m_);
  if (ticket <= done_) return;
  std::error_code ec;
  std::filesystem::remove(path, ec);
  done_ = ticket;
}

}  // namespace tarnovell
