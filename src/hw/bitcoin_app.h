// The requests of the Ledger Bitcoin app (version 2.1 and later) that the wallet makes, over one
// APDU transport: the master key fingerprint, an extended public key, an address of a wallet
// policy. Every answer of the device is outside input and read strictly.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "base/expected.h"
#include "btc/bip32.h"
#include "hw/apdu.h"
#include "hw/merkleized_psbt.h"
#include "hw/wallet_policy.h"

namespace tarnovell::hw {

// How a request failed, in the kinds the user is told apart.
struct DeviceFailure {
  enum class Kind {
    NotFound,      // the device is gone or could not be opened
    Refused,       // the user refused on the device (status word 0x6985)
    NotSigned,     // the device returned no usable signature
    OtherNetwork,  // the device is set to another network
    Status,        // another status word of the app
    Transport,     // the exchange failed or the answer could not be read
    Unsupported,   // a request or policy we cannot make
  };
  Kind kind = Kind::Transport;
  std::uint16_t status = 0;  // for Status
};

template <class T>
using DeviceResult = Expected<T, DeviceFailure>;

inline Unexpected<DeviceFailure> device_failure(DeviceFailure::Kind k, std::uint16_t sw = 0) {
  return {DeviceFailure{k, sw}};
}

DeviceResult<std::uint32_t> get_master_fingerprint(const ApduTransport& t);
// With display off the device answers at once for the standard paths it knows.
DeviceResult<btc::ExtendedPublicKey> get_extended_pubkey(const ApduTransport& t,
                                                         const btc::DerivationPath& path,
                                                         bool display);
// The policy's address on the receive (change false) or change chain at the index; with display
// on the device shows it and answers once the user has confirmed it there.
DeviceResult<std::string> get_wallet_address(const ApduTransport& t, const WalletPolicy& policy,
                                             bool change, std::uint32_t index, bool display);

// One signature the device yielded while signing.
struct DeviceSignature {
  std::uint32_t input = 0;
  btc::Bytes pubkey;     // compressed, 33 bytes
  btc::Bytes signature;  // DER with the sighash byte
};
// Has the device sign the PSBT under the policy; the device shows the transaction and signs
// after the user confirmed it there. The signatures in the order the device gave them.
DeviceResult<std::vector<DeviceSignature>> sign_psbt(const ApduTransport& t,
                                                     const WalletPolicy& policy,
                                                     const PsbtV2Maps& psbt);
// A yielded signature: input index (at most 65535), the key's length and key, the signature.
DeviceResult<DeviceSignature> read_yielded_signature(std::span<const std::uint8_t> data);

// The answers' readers, for the fuzz target: 4 bytes; a BIP-32 key in Base58 text; an address
// in printable ASCII.
DeviceResult<std::uint32_t> read_fingerprint_answer(std::span<const std::uint8_t> data);
DeviceResult<btc::ExtendedPublicKey> read_xpub_answer(std::span<const std::uint8_t> data);
DeviceResult<std::string> read_address_answer(std::span<const std::uint8_t> data);

}  // namespace tarnovell::hw
