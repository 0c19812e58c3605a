#include "hw/apdu.h"

#include <memory>

namespace tarnovell::hw {

std::optional<Bytes> build_apdu(std::uint8_t cla, std::uint8_t ins, std::uint8_t p1,
                                std::uint8_t p2, std::span<const std::uint8_t> data) {
  if (data.size() > 255) return std::nullopt;
  Bytes out{cla, ins, p1, p2, static_cast<std::uint8_t>(data.size())};
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::optional<ApduAnswer> split_answer(std::span<const std::uint8_t> answer) {
  if (answer.size() < 2) return std::nullopt;
  std::size_t n = answer.size() - 2;
  ApduAnswer a;
  a.data.assign(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(n));
  a.status = static_cast<std::uint16_t>((answer[n] << 8) | answer[n + 1]);
  return a;
}

ApduTransport hid_apdu_transport(ReportChannel channel) {
  auto ch = std::make_shared<ReportChannel>(std::move(channel));
  return {[ch](std::span<const std::uint8_t> command) -> std::optional<Bytes> {
    auto reports = frame_apdu(command);
    if (!reports) return std::nullopt;
    for (const auto& r : *reports) {
      if (!ch->write(r)) return std::nullopt;
    }
    FrameReader reader;
    for (;;) {
      auto r = ch->read();
      if (!r) return std::nullopt;
      switch (reader.take(*r)) {
        case FrameReader::Step::NeedMore:
          continue;
        case FrameReader::Step::Done:
          return reader.answer();
        case FrameReader::Step::Broken:
          return std::nullopt;
      }
    }
  }};
}

}  // namespace tarnovell::hw
