// What a Ledger device answers, which is outside input: HID reports, the Bitcoin app's answers
// and its requests for data in the middle of one. The input is a run of answers (each a 2-byte
// length and its bytes) that a scripted device gives to the wallet's requests in turn. Reading
// never crashes, and an address that reads is never empty.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "hw/apdu.h"
#include "hw/bitcoin_app.h"
#include "hw/client_commands.h"
#include "hw/hid_framing.h"

namespace {

using namespace tarnovell::hw;

struct Script {
  std::span<const std::uint8_t> rest;
  std::optional<Bytes> next() {
    if (rest.size() < 2) return std::nullopt;
    std::size_t n = (std::size_t{rest[0]} << 8) | rest[1];
    rest = rest.subspan(2);
    n = std::min(n, rest.size());
    Bytes out(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(n));
    rest = rest.subspan(n);
    return out;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  std::span<const std::uint8_t> input(data, size);

  // The reports as the HID transport reads them.
  FrameReader reader;
  for (std::size_t at = 0; at + kHidReportSize <= size; at += kHidReportSize) {
    auto step =
        reader.take(std::span<const std::uint8_t, kHidReportSize>(data + at, kHidReportSize));
    if (step != FrameReader::Step::NeedMore) break;
  }

  // The device's requests against a client that knows a policy.
  ClientCommands client;
  client.add_policy({"", "wpkh(@0/**)", {"[73c5da0a/84'/1'/0']tpubD"}});
  client.add_list({Bytes(70, 1), Bytes(3, 2), Bytes(300, 3)});
  for (std::size_t at = 0; at < size;) {
    std::size_t n = std::min<std::size_t>(data[at] + 1, size - at);
    (void)client.answer(input.subspan(at, n));
    at += n;
  }

  // Whole requests against a scripted device.
  auto scripted = [&] {
    auto s = std::make_shared<Script>(Script{input});
    return ApduTransport{[s](std::span<const std::uint8_t>) { return s->next(); }};
  };
  (void)get_master_fingerprint(scripted());
  (void)get_extended_pubkey(scripted(), {0x80000054, 0x80000001, 0x80000000}, false);
  if (auto sig = read_yielded_signature(input); sig && sig->pubkey.size() != 33) std::abort();
  PsbtV2Maps psbt;
  psbt.global[{0x02}] = Bytes{2, 0, 0, 0};
  psbt.inputs.push_back({{Bytes{0x0e}, Bytes(32, 1)}});
  (void)sign_psbt(scripted(), {"", "wpkh(@0/**)", {"k"}}, psbt);
  auto address = get_wallet_address(scripted(), {"", "wpkh(@0/**)", {"k"}}, false, 0, true);
  if (address && address->empty()) std::abort();
  return 0;
}
