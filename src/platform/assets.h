// The front-end's files, compiled into the program as Brotli streams and unpacked per request.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarnovell::platform {

struct EmbeddedAsset {
  std::string_view path;  // request path, "/index.html"
  const unsigned char* brotli;
  std::size_t brotli_size;
  std::size_t size;  // after decompression
};

// The table generated at build time from the front-end's build output, sorted by path.
std::span<const EmbeddedAsset> embedded_assets();

struct Asset {
  std::string bytes;
  std::string_view content_type;
};

// The file at exactly this path, unpacked, with the content type of its extension; none for a
// path that is not in the table (or a record that does not unpack to its recorded size).
std::optional<Asset> load_asset(std::string_view path);

// The content type for a path's extension; "application/octet-stream" when unknown.
std::string_view content_type_for(std::string_view path);

}  // namespace tarnovell::platform
