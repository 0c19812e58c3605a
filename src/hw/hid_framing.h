// Ledger's framing of APDUs over USB HID: each 64-byte report carries the channel (2 bytes), the
// tag 0x05, a sequence number (2 bytes) and a slice of the APDU; the first report starts the
// slice with the APDU's length (2 bytes). All numbers big-endian, the last report zero-padded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tarnovell::hw {

inline constexpr std::size_t kHidReportSize = 64;
inline constexpr std::uint16_t kLedgerChannel = 0x0101;
inline constexpr std::uint8_t kLedgerTag = 0x05;

using HidReport = std::array<std::uint8_t, kHidReportSize>;

// The reports that carry one APDU (at least one, also for an empty APDU). An APDU longer than
// 65535 bytes cannot be framed: nullopt.
std::optional<std::vector<HidReport>> frame_apdu(std::span<const std::uint8_t> apdu,
                                                 std::uint16_t channel = kLedgerChannel);

// Reassembles one answer from the device's reports, which are outside input: a report on another
// channel, with another tag or out of sequence fails the answer.
class FrameReader {
 public:
  explicit FrameReader(std::uint16_t channel = kLedgerChannel) : channel_(channel) {}

  enum class Step { NeedMore, Done, Broken };
  // Takes the next report; Done once the whole answer is there (then answer() holds it).
  Step take(std::span<const std::uint8_t, kHidReportSize> report);
  const std::vector<std::uint8_t>& answer() const { return data_; }

 private:
  std::uint16_t channel_;
  std::uint16_t next_seq_ = 0;
  std::size_t expected_ = 0;
  std::vector<std::uint8_t> data_;
};

}  // namespace tarnovell::hw
