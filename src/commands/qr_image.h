// QR codes as the front-end shows them: a text encoded by libqrencode at a given error-correction
// level, and the one renderer that draws a code as an SVG data URL.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/app_error.h"
#include "base/secure.h"

namespace tarnovell::commands {

enum class QrLevel { L, M };

// n × n modules in row order, nonzero = dark. A code can picture a secret (the recovery
// phrase), so its modules are wiped when dropped; move-only.
struct QrCode {
  std::size_t size = 0;
  SecureBytes dark;
};

// The smallest version that fits, modes chosen by the encoder (digits in numeric mode).
// "QR-Code fehlgeschlagen" when the text fits no version. Our copies of the text and of the
// encoder's modules are wiped.
Result<QrCode> encode_qr(std::string_view text, QrLevel level);

// "data:image/svg+xml;base64," + the SVG: a 4-module white border, black squares of
// ceil(256 / (n + 8)) pixels each. The SVG text on the way is wiped.
std::string qr_svg_data_url(const QrCode& code);

}  // namespace tarnovell::commands
