#include "platform/assets.h"

#include <brotli/decode.h>

namespace tarnovell::platform {

std::string_view content_type_for(std::string_view path) {
  struct Type {
    std::string_view ext, type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
  };
  for (const auto& t : kTypes) {
    if (path.size() >= t.ext.size() && path.substr(path.size() - t.ext.size()) == t.ext) {
      return t.type;
    }
  }
  return "application/octet-stream";
}

std::optional<Asset> load_asset(std::string_view path) {
  for (const auto& a : embedded_assets()) {
    if (a.path != path) continue;
    Asset out;
    out.bytes.resize(a.size);
    std::size_t n = a.size;
    auto rc = BrotliDecoderDecompress(a.brotli_size, a.brotli, &n,
                                      reinterpret_cast<std::uint8_t*>(out.bytes.data()));
    if (rc != BROTLI_DECODER_RESULT_SUCCESS || n != a.size) return std::nullopt;
    out.content_type = content_type_for(path);
    return out;
  }
  return std::nullopt;
}

}  // namespace tarnovell::platform
