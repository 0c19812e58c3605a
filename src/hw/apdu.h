// One APDU exchange with a device: the command out, the whole answer (data, then the two-byte
// status word) back. Both transports (HID reports, a test device) sit behind this value.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "hw/hid_bus.h"

namespace tarnovell::hw {

using Bytes = std::vector<std::uint8_t>;

// nullopt: the transport failed (the device is gone, a broken report).
struct ApduTransport {
  std::function<std::optional<Bytes>(std::span<const std::uint8_t> command)> exchange;
};

// CLA INS P1 P2 Lc data; nullopt for more than 255 bytes of data.
std::optional<Bytes> build_apdu(std::uint8_t cla, std::uint8_t ins, std::uint8_t p1,
                                std::uint8_t p2, std::span<const std::uint8_t> data);

// An answer split into its data and status word; nullopt for fewer than two bytes.
struct ApduAnswer {
  Bytes data;
  std::uint16_t status = 0;
};
std::optional<ApduAnswer> split_answer(std::span<const std::uint8_t> answer);

// APDUs framed into the reports of an opened Ledger HID interface.
ApduTransport hid_apdu_transport(ReportChannel channel);

}  // namespace tarnovell::hw
