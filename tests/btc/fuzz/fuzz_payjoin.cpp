// An untrusted payjoin receiver's answer: the input as PSBT bytes (sent as base64, as receivers
// do) and as the raw answer text, checked against an original of one input and two outputs. The
// checks never crash, and a proposal they pass keeps the original's inputs and outputs.
#include <string_view>

#include "btc/base64.h"
#include "btc/payjoin.h"

namespace {

tarnovell::btc::Psbt fuzz_payjoin_original() {
  using namespace tarnovell::btc;
  Psbt p;
  p.tx.version = 2;
  TxIn in;
  in.prevout.txid.bytes[0] = 7;
  in.sequence = 0xfffffffd;
  p.tx.inputs.push_back(in);
  Hash160 payee{};
  payee[0] = 1;
  Hash160 change{};
  change[0] = 2;
  p.tx.outputs.push_back(TxOut{20'000, p2wpkh_script(payee)});
  p.tx.outputs.push_back(TxOut{29'700, p2wpkh_script(change)});
  PsbtInput record;
  record.witness_utxo = TxOut{50'000, p2wpkh_script(change)};
  record.final_script_witness = std::vector<Bytes>{Bytes(72, 1), Bytes(33, 2)};
  p.inputs.push_back(record);
  p.outputs.resize(2);
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnovell::btc;
  static const Psbt original = fuzz_payjoin_original();
  Psbt unsigned_original = original;
  unsigned_original.inputs[0].final_script_witness.reset();
  const PayjoinParams params =
      payjoin_params(original, original.tx.outputs[0].script_pubkey, 500, 140);
  const std::string as_base64 = base64_encode(ByteSpan(data, size));
  const std::string_view as_text(reinterpret_cast<const char*>(data), size);
  for (std::string_view answer : {std::string_view(as_base64), as_text}) {
    auto proposal = check_payjoin_response(answer, original, unsigned_original, params);
    if (!proposal) continue;
    if (proposal->tx.inputs.size() < original.tx.inputs.size() ||
        proposal->tx.outputs.size() < original.tx.outputs.size())
      __builtin_trap();
  }
  return 0;
}
