// Untrusted signed-message input: the first 65 bytes are the signature, the rest the message;
// the whole input also as pasted signature text. Recovery, verification and decoding never
// crash, and decoded bytes re-encode to a text no longer than the one pasted.
#include <algorithm>
#include <string_view>

#include "btc/base64.h"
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
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto bytes = decode_signature_text(text); bytes && base64_encode(*bytes).size() > size)
    __builtin_trap();
  return 0;
}
