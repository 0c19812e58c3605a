#include "app/data_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/file_read.h"
#include "base/json.h"

namespace tarnovell {
namespace fs = std::filesystem;

std::optional<fs::path> user_data_home() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/') return fs::path(x);
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
    return fs::path(h) / ".local" / "share";
  }
  return std::nullopt;
}

Result<void> prepare_data_dir(const fs::path& dir, std::string_view legacy_name) {
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) {
    fs::path legacy = dir.parent_path() / legacy_name;
    struct stat lst;
    if (::stat(legacy.c_str(), &lst) == 0 && S_ISDIR(lst.st_mode)) {
      (void)::rename(legacy.c_str(), dir.c_str());
    }
  }

  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(AppError::io(ec));
  while (::chmod(dir.c_str(), 0700) != 0) {
    if (errno != EINTR) return fail(AppError::io_errno(errno));
  }

  DIR* d = ::opendir(dir.c_str());
  if (!d) return fail(AppError::io_errno(errno));
  int dfd = ::dirfd(d);
  while (dirent* e = ::readdir(d)) {
    bool regular = e->d_type == DT_REG;
    if (e->d_type == DT_UNKNOWN) {
      struct stat est;
      regular = ::fstatat(dfd, e->d_name, &est, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(est.st_mode);
    }
    // fchmodat cannot refuse to follow a link on Linux; the entry type above already excludes them.
    if (regular) (void)::fchmodat(dfd, e->d_name, 0600, 0);
  }
  ::closedir(d);
  return {};
}

std::uint32_t read_throttle_count(const fs::path& data_dir) {
  auto text = read_file(data_dir / "throttle.json");
  if (!text) return 0;
  auto doc = parse_json_strict(*text);
  if (!doc || !doc->is_object()) return 0;
  auto it = doc->find("failed");
  if (it == doc->end()) return 0;
  // An integer too large for 64 bits arrives as a float: still far above the cap.
  if (it->is_number_float()) {
    double d = it->get<double>();
    return d >= 18446744073709551616.0 ? 1000 : 0;
  }
  if (!it->is_number_unsigned()) return 0;
  std::uint64_t n = it->get<std::uint64_t>();
  return static_cast<std::uint32_t>(n > 1000 ? 1000 : n);
}

}  // namespace tarnovell
