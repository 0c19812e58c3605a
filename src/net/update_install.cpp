#include "net/update_install.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "net/update_manifest.h"
#include "net/update_package.h"
#include "net/update_refusal.h"

namespace tarnovell::net {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCurrent = "current";

bool owned_by_us(const fs::path& p, bool follow) {
  struct stat st {};
  const int r = follow ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st);
  return r == 0 && st.st_uid == ::geteuid();
}

std::optional<std::string> read_link(const fs::path& p) {
  std::error_code ec;
  auto target = fs::read_symlink(p, ec);
  if (ec) return std::nullopt;
  return target.string();
}

bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// Removes a tree this process made (its links are removed, never followed).
void remove_made(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

}  // namespace

std::optional<Installation> replaceable_installation(const fs::path& executable) {
  std::error_code ec;
  const fs::path exe = fs::canonical(executable, ec);
  if (ec || exe.parent_path().filename() != "bin") return std::nullopt;
  const fs::path version_dir = exe.parent_path().parent_path();
  const fs::path root = version_dir.parent_path();
  if (version_dir == root) return std::nullopt;
  // `current` names the running version, or one installed since it started.
  auto link = read_link(root / kCurrent);
  if (!link || !plain_name(*link) || !fs::is_directory(root / *link, ec)) return std::nullopt;
  if (!owned_by_us(root, true) || !owned_by_us(version_dir, true) ||
      !owned_by_us(root / kCurrent, false) || ::access(root.c_str(), W_OK) != 0)
    return std::nullopt;
  return Installation{root};
}

Expected<fs::path, std::string> install_package(const Installation& at, std::string_view version,
                                                std::span<const std::uint8_t> package) {
  // The version names a directory: only a plain numeric dotted version may.
  if (!parse_version(version)) return refuse("version is not numeric dotted");
  auto link = read_link(at.root / kCurrent);
  if (!link || !plain_name(*link)) return refuse("installation changed");

  std::string incoming = (at.root / ".incoming-XXXXXX").string();
  if (!::mkdtemp(incoming.data())) return refuse("cannot make the unpack directory");
  if (auto u = unpack_package(package, incoming); !u) {
    remove_made(incoming);
    return refuse(u.error());
  }
  struct stat st {};
  if (::lstat((fs::path(incoming) / "bin" / "tarnovell").c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode)) {
    remove_made(incoming);
    return refuse("package holds no bin/tarnovell");
  }
  ::chmod(incoming.c_str(), 0755);

  // A free name beside the running version; never replaces what is there.
  std::string name;
  for (int n = 1; n <= 100 && name.empty(); ++n) {
    const std::string candidate =
        std::string(version) + (n == 1 ? std::string() : "-" + std::to_string(n));
    if (::renameat2(AT_FDCWD, incoming.c_str(), AT_FDCWD, (at.root / candidate).c_str(),
                    RENAME_NOREPLACE) == 0)
      name = candidate;
    else if (errno != EEXIST && errno != ENOTEMPTY)
      break;
  }
  if (name.empty()) {
    remove_made(incoming);
    return refuse("no free name for the new version");
  }

  const fs::path link_tmp = at.root / (".current-" + name);
  ::unlink(link_tmp.c_str());
  if (::symlink(name.c_str(), link_tmp.c_str()) != 0 ||
      ::rename(link_tmp.c_str(), (at.root / kCurrent).c_str()) != 0) {
    ::unlink(link_tmp.c_str());
    remove_made(at.root / name);
    return refuse("cannot switch to the new version");
  }
  if (int d = ::open(at.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
    ::fsync(d);
    ::close(d);
  }
  return at.root / name;
}

}  // namespace tarnovell::net
