#include "hw/hid_framing.h"

#include <algorithm>

namespace tarnovell::hw {
namespace {

constexpr std::size_t kHeader = 5;  // channel, tag, sequence

void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

std::uint16_t get16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

}  // namespace

std::optional<std::vector<HidReport>> frame_apdu(std::span<const std::uint8_t> apdu,
                                                 std::uint16_t channel) {
  if (apdu.size() > 0xffff) return std::nullopt;
  std::vector<HidReport> reports;
  std::size_t pos = 0;
  std::uint16_t seq = 0;
  do {
    HidReport r{};
    put16(r.data(), channel);
    r[2] = kLedgerTag;
    put16(r.data() + 3, seq);
    std::size_t at = kHeader;
    if (seq == 0) {
      put16(r.data() + at, static_cast<std::uint16_t>(apdu.size()));
      at += 2;
    }
    std::size_t n = std::min(apdu.size() - pos, kHidReportSize - at);
    std::copy_n(apdu.begin() + static_cast<std::ptrdiff_t>(pos), n, r.begin() + at);
    pos += n;
    ++seq;
    reports.push_back(r);
  } while (pos < apdu.size());
  return reports;
}

FrameReader::Step FrameReader::take(std::span<const std::uint8_t, kHidReportSize> report) {
  if (get16(report.data()) != channel_ || report[2] != kLedgerTag ||
      get16(report.data() + 3) != next_seq_) {
    return Step::Broken;
  }
  std::size_t at = kHeader;
  if (next_seq_ == 0) {
    expected_ = get16(report.data() + at);
    at += 2;
    data_.clear();
    data_.reserve(expected_);
  }
  if (next_seq_ == 0xffff) return Step::Broken;
  ++next_seq_;
  std::size_t n = std::min(expected_ - data_.size(), kHidReportSize - at);
  data_.insert(data_.end(), report.begin() + static_cast<std::ptrdiff_t>(at),
               report.begin() + static_cast<std::ptrdiff_t>(at + n));
  return data_.size() == expected_ ? Step::Done : Step::NeedMore;
}

}  // namespace tarnovell::hw
