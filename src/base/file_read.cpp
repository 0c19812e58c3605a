#include "base/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace tarnovell {
namespace {

// Closes the descriptor on every path out.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes) {
  // Non-blocking, so that a FIFO or device in the file's place cannot hang the reader; never
  // through a symbolic link, which the next atomic write would replace by a file.
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW)};
  if (f.fd < 0) return fail(AppError::io_errno(errno));
  struct stat st;
  if (::fstat(f.fd, &st) < 0) return fail(AppError::io_errno(errno));
  if (S_ISDIR(st.st_mode)) return fail(AppError::io_errno(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail(AppError::io_errno(EINVAL));
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return fail(AppError::io_errno(EFBIG));

  std::string out;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(AppError::io_errno(errno));
    if (n == 0) break;
    // The size can change while the file is read.
    if (out.size() + static_cast<std::size_t>(n) > max_bytes)
      return fail(AppError::io_errno(EFBIG));
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

bool is_not_found(const AppError& e) {
  const auto* io = std::get_if<AppError::Io>(&e.variant());
  return io && io->code == std::errc::no_such_file_or_directory;
}

Result<void> check_regular_or_absent(const std::filesystem::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) < 0) {
    if (errno == ENOENT) return {};
    return fail(AppError::io_errno(errno));
  }
  if (S_ISLNK(st.st_mode)) return fail(AppError::io_errno(ELOOP));
  if (S_ISDIR(st.st_mode)) return fail(AppError::io_errno(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail(AppError::io_errno(EINVAL));
  return {};
}

}  // namespace tarnovell
