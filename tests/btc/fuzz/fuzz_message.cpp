// Untrusted signed-message input: the first 65 bytes are the signature, the rest the message.
// Recovery and verification never crash.
#include <algorithm>
#include <string_view>

#include "btc/hash.h"
#include "btc/message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnovell::btc;
  std::size_t n = std::min<std::size_t>(size, 65);
  ByteSpan sig(data, n);
  std::string_view msg(reinterpret_cast<const char*>(data) + n, size - n);
  if (auto s = recover_message_signer(msg, sig); s && *s) {
    Script wpkh = p2wpkh_script(hash160((*s)->key.compressed()));
    (void)verify_message(wpkh.bytes, msg, sig);
  }
  return 0;
}
