#include "commands/qr_image.h"

#include <qrencode.h>

#include <algorithm>
#include <memory>

#include "base/messages.h"
#include "btc/base64.h"

namespace tarnovell::commands {

Result<QrCode> encode_qr(std::string_view text, QrLevel level) {
  const std::string data(text);  // the encoder wants a terminated string
  if (data.find('\0') != std::string::npos) return fail_message(msg::QrFailed);
  const QRecLevel l = level == QrLevel::L ? QR_ECLEVEL_L : QR_ECLEVEL_M;
  std::unique_ptr<QRcode, decltype(&QRcode_free)> q(
      QRcode_encodeString(data.c_str(), 0, l, QR_MODE_8, 1), &QRcode_free);
  if (!q || q->width <= 0) return fail_message(msg::QrFailed);
  QrCode code;
  code.size = static_cast<std::size_t>(q->width);
  code.dark.resize(code.size * code.size);
  for (std::size_t i = 0; i < code.dark.size(); ++i) code.dark[i] = (q->data[i] & 1) != 0;
  return code;
}

std::string qr_svg_data_url(const QrCode& code) {
  const std::size_t span = code.size + 8;
  const std::size_t m = std::max<std::size_t>(1, (256 + span - 1) / span);
  const std::string w = std::to_string(m * span);
  const std::string ms = std::to_string(m);
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + w +
                    "\" viewBox=\"0 0 " + w + " " + w +
                    "\" shape-rendering=\"crispEdges\"><rect width=\"" + w + "\" height=\"" + w +
                    "\" fill=\"#ffffff\"/><path fill=\"#000000\" d=\"";
  for (std::size_t r = 0; r < code.size; ++r)
    for (std::size_t c = 0; c < code.size; ++c)
      if (code.dark[r * code.size + c])
        svg += "M" + std::to_string(m * (c + 4)) + " " + std::to_string(m * (r + 4)) + "h" + ms +
               "v" + ms + "h-" + ms + "z";
  svg += "\"/></svg>";
  return "data:image/svg+xml;base64," +
         btc::base64_encode(
             btc::ByteSpan(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size()));
}

}  // namespace tarnovell::commands
