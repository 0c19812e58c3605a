#include "app/dropped_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <openssl/evp.h>

#include "base/utf8.h"

namespace tarnovell {
namespace {

// Reads the file through one descriptor, so the size checked is the size of the file read.
std::optional<std::string> read_small_regular_file(const std::filesystem::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st;
  std::optional<std::string> out;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::size_t>(st.st_size) <= kMaxDroppedFile) {
    std::string buf;
    buf.resize(kMaxDroppedFile + 1);
    std::size_t n = 0;
    bool ok = true;
    while (n < buf.size()) {
      ssize_t r = ::read(fd, buf.data() + n, buf.size() - n);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        ok = false;
        break;
      }
      if (r == 0) break;
      n += static_cast<std::size_t>(r);
    }
    // A file that grew past the limit while it was read is skipped too.
    if (ok && n <= kMaxDroppedFile) {
      buf.resize(n);
      out = std::move(buf);
    }
  }
  ::close(fd);
  return out;
}

}  // namespace

std::string base64_encode(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::string> psbt_from_dropped(const std::vector<std::filesystem::path>& paths) {
  static constexpr char kMagic[] = {'p', 's', 'b', 't', '\xff'};
  for (const auto& p : paths) {
    auto bytes = read_small_regular_file(p);
    if (!bytes) continue;
    if (bytes->size() >= 5 && bytes->compare(0, 5, kMagic, 5) == 0) return base64_encode(*bytes);
    if (!utf8_valid(*bytes)) continue;
    std::string text = trim_unicode_space(*bytes);
    if (text.size() >= 6 && text.compare(0, 6, "cHNidP") == 0) return text;
  }
  return std::nullopt;
}

}  // namespace tarnovell
