// How the Tor fuzz targets read their input: a header byte that says how to cut the rest into
// reads, and a second one that pads the rest so line limits beyond the fuzzer's input length are
// reached too.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tarnovell::fuzz {

struct TorFuzzInput {
  std::size_t chunk = 1;  // bytes per read, 1 to 64
  std::string body;
};

// data: [chunk byte][pad byte][body...]. A pad byte of 0xF0 or more inserts 1 to 16 times unit
// bytes of 'a' at the middle of the body; rarely, so most runs stay fast. An input shorter than
// two bytes gives an empty body.
inline TorFuzzInput tor_fuzz_input(const std::uint8_t* data, std::size_t size, std::size_t unit) {
  TorFuzzInput in;
  if (size < 2) return in;
  in.chunk = 1 + data[0] % 64;
  std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::size_t mid = rest.size() / 2;
  std::size_t pad = data[1] >= 0xF0 ? (data[1] - 0xEFu) * unit : 0;
  in.body = rest.substr(0, mid) + std::string(pad, 'a') + rest.substr(mid);
  return in;
}

// Gives text in reads of at most chunk bytes; 0 at its end.
class ChunkedSource {
 public:
  ChunkedSource(std::string_view text, std::size_t chunk) : text_(text), chunk_(chunk) {}
  long read(char* buf, std::size_t n) {
    std::size_t k = std::min({n, chunk_, text_.size() - pos_});
    std::memcpy(buf, text_.data() + pos_, k);
    pos_ += k;
    return static_cast<long>(k);
  }

 private:
  std::string_view text_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
};

}  // namespace tarnovell::fuzz
