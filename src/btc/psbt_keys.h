// The key types of a PSBT's global, input and output maps, for version 0 and version 2.
#pragma once

#include <cstdint>

namespace tarnovell::btc {

inline constexpr std::uint8_t kGlobalUnsignedTx = 0x00;
inline constexpr std::uint8_t kGlobalXpub = 0x01;
inline constexpr std::uint8_t kGlobalTxVersion = 0x02;
inline constexpr std::uint8_t kGlobalFallbackLocktime = 0x03;
inline constexpr std::uint8_t kGlobalInputCount = 0x04;
inline constexpr std::uint8_t kGlobalOutputCount = 0x05;
inline constexpr std::uint8_t kGlobalVersion = 0xfb;

inline constexpr std::uint8_t kInNonWitnessUtxo = 0x00;
inline constexpr std::uint8_t kInWitnessUtxo = 0x01;
inline constexpr std::uint8_t kInPartialSig = 0x02;
inline constexpr std::uint8_t kInSighash = 0x03;
inline constexpr std::uint8_t kInRedeemScript = 0x04;
inline constexpr std::uint8_t kInWitnessScript = 0x05;
inline constexpr std::uint8_t kInBip32 = 0x06;
inline constexpr std::uint8_t kInFinalScriptSig = 0x07;
inline constexpr std::uint8_t kInFinalWitness = 0x08;
inline constexpr std::uint8_t kInRipemd160 = 0x0a;
inline constexpr std::uint8_t kInSha256 = 0x0b;
inline constexpr std::uint8_t kInHash160 = 0x0c;
inline constexpr std::uint8_t kInHash256 = 0x0d;
inline constexpr std::uint8_t kInPreviousTxid = 0x0e;
inline constexpr std::uint8_t kInOutputIndex = 0x0f;
inline constexpr std::uint8_t kInSequence = 0x10;
inline constexpr std::uint8_t kInTapKeySig = 0x13;
inline constexpr std::uint8_t kInTapScriptSig = 0x14;
inline constexpr std::uint8_t kInTapLeafScript = 0x15;
inline constexpr std::uint8_t kInTapBip32 = 0x16;
inline constexpr std::uint8_t kInTapInternalKey = 0x17;
inline constexpr std::uint8_t kInTapMerkleRoot = 0x18;

inline constexpr std::uint8_t kOutRedeemScript = 0x00;
inline constexpr std::uint8_t kOutWitnessScript = 0x01;
inline constexpr std::uint8_t kOutBip32 = 0x02;
inline constexpr std::uint8_t kOutAmount = 0x03;
inline constexpr std::uint8_t kOutScript = 0x04;
inline constexpr std::uint8_t kOutTapInternalKey = 0x05;
inline constexpr std::uint8_t kOutTapTree = 0x06;
inline constexpr std::uint8_t kOutTapBip32 = 0x07;

}  // namespace tarnovell::btc
