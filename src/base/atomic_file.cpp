#include "base/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/ranked_mutex.h"
#include "base/secure_random.h"

namespace tarnovell {
namespace {

std::filesystem::path temp_path_for(const std::filesystem::path& target) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(secure_random_u64()));
  std::string name = target.filename().string() + "." + hex + ".tmp";
  return target.parent_path() / name;
}

int fsync_retrying(int fd) {
  int r;
  do r = ::fsync(fd);
  while (r < 0 && errno == EINTR);
  return r;
}

void sync_directory(const std::filesystem::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // best effort: the rename has already happened
  fsync_retrying(fd);
  ::close(fd);
}

Unexpected<AppError> io_failure(int err, const std::filesystem::path& tmp, int fd) {
  if (fd >= 0) ::close(fd);
  ::unlink(tmp.c_str());
  return fail(AppError::io_errno(err));
}

// "<name>.<16 lower-case hex digits>.tmp" with a non-empty name, as temp_path_for makes them.
bool is_temp_name(std::string_view name) {
  constexpr std::string_view kSuffix = ".tmp";
  constexpr std::size_t kTail = 1 + 16 + kSuffix.size();
  if (name.size() <= kTail || !name.ends_with(kSuffix)) return false;
  std::string_view tail = name.substr(name.size() - kTail);
  if (tail[0] != '.') return false;
  for (char c : tail.substr(1, 16))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

void remove_stale_temp_files(const std::filesystem::path& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  int dfd = ::dirfd(d);
  while (dirent* e = ::readdir(d)) {
    if (!is_temp_name(e->d_name)) continue;
    struct stat st;
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(dfd, e->d_name, 0);
  }
  ::closedir(d);
}

Result<void> write_file_atomic(const std::filesystem::path& target,
                               std::span<const std::uint8_t> bytes) {
  assert_no_session_lock("writing a file");
  const std::filesystem::path tmp = temp_path_for(target);

  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    int err = errno;
    // The name is random, so an existing file of that name is not ours; leave it alone.
    if (err == EEXIST) return fail(AppError::io_errno(err));
    return io_failure(err, tmp, -1);
  }
  // The create mode is filtered by the umask; set it explicitly.
  int r;
  do r = ::fchmod(fd, 0600);
  while (r < 0 && errno == EINTR);
  if (r < 0) return io_failure(errno, tmp, fd);

  std::size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return io_failure(errno, tmp, fd);
    if (n == 0) return io_failure(EIO, tmp, fd);
    off += static_cast<std::size_t>(n);
  }
  if (fsync_retrying(fd) < 0) return io_failure(errno, tmp, fd);
  if (::close(fd) < 0) return io_failure(errno, tmp, -1);
  if (::rename(tmp.c_str(), target.c_str()) < 0) return io_failure(errno, tmp, -1);

  if (target.has_parent_path()) sync_directory(target.parent_path());
  return {};
}

Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view bytes) {
  return write_file_atomic(
      target, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace tarnovell
