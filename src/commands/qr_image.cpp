#include "commands/qr_image.h"

#include <qrencode.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "base/messages.h"
#include "btc/base64.h"

namespace tarnovell::commands {

Result<QrCode> encode_qr(std::string_view text, QrLevel level) {
  if (text.find('\0') != std::string_view::npos) return fail_message(msg::QrFailed);
  // The encoder wants a terminated string.
  SecureString data;
  data.reserve(text.size() + 1);
  data.append(text);
  data.push_back('\0');
  const QRecLevel l = level == QrLevel::L ? QR_ECLEVEL_L : QR_ECLEVEL_M;
  auto free_wiped = [](QRcode* q) {
    if (q && q->data && q->width > 0)
      secure_wipe(q->data, static_cast<std::size_t>(q->width) * static_cast<std::size_t>(q->width));
    QRcode_free(q);
  };
  std::unique_ptr<QRcode, decltype(free_wiped)> q(
      QRcode_encodeString(data.data(), 0, l, QR_MODE_8, 1), free_wiped);
  if (!q || q->width <= 0) return fail_message(msg::QrFailed);
  QrCode code;
  code.size = static_cast<std::size_t>(q->width);
  code.dark = SecureBytes(code.size * code.size);
  for (std::size_t i = 0; i < code.dark.size(); ++i) code.dark[i] = q->data[i] & 1;
  return code;
}

std::string qr_svg_data_url(const QrCode& code) {
  const std::size_t span = code.size + 8;
  const std::size_t m = std::max<std::size_t>(1, (256 + span - 1) / span);
  const std::string w = std::to_string(m * span);
  const std::string ms = std::to_string(m);
  const std::string head = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w +
                           "\" height=\"" + w + "\" viewBox=\"0 0 " + w + " " + w +
                           "\" shape-rendering=\"crispEdges\"><rect width=\"" + w + "\" height=\"" +
                           w + "\" fill=\"#ffffff\"/><path fill=\"#000000\" d=\"";
  // The path is the picture: written into a buffer that is wiped, never into a growing string.
  SecureString svg;
  svg.reserve(head.size() + code.size * code.size * 24 + 16);
  svg.append(head);
  char square[64];
  for (std::size_t r = 0; r < code.size; ++r)
    for (std::size_t c = 0; c < code.size; ++c)
      if (code.dark[r * code.size + c]) {
        const int n = std::snprintf(square, sizeof square, "M%zu %zuh%sv%sh-%sz", m * (c + 4),
                                    m * (r + 4), ms.c_str(), ms.c_str(), ms.c_str());
        svg.append(square, static_cast<std::size_t>(n));
      }
  secure_wipe(square, sizeof square);
  svg.append("\"/></svg>");
  constexpr std::string_view kPrefix = "data:image/svg+xml;base64,";
  std::string b64 = btc::base64_encode(
      btc::ByteSpan(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size()));
  std::string out;
  out.reserve(kPrefix.size() + b64.size());
  out.append(kPrefix);
  out.append(b64);
  secure_wipe(b64.data(), b64.size());
  return out;
}

}  // namespace tarnovell::commands
