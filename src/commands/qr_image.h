// QR codes as the front-end shows them: a text encoded by libqrencode at a given error-correction
// level, and the one renderer that draws a code as an SVG data URL.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_error.h"

namespace tarnovell::commands {

enum class QrLevel { L, M };

// n × n modules in row order, true = dark.
struct QrCode {
  std::size_t size = 0;
  std::vector<bool> dark;
};

// The smallest version that fits, modes chosen by the encoder (digits in numeric mode).
// "QR-Code fehlgeschlagen" when the text fits no version.
Result<QrCode> encode_qr(std::string_view text, QrLevel level);

// "data:image/svg+xml;base64," + the SVG: a 4-module white border, black squares of
// ceil(256 / (n + 8)) pixels each.
std::string qr_svg_data_url(const QrCode& code);

}  // namespace tarnovell::commands
