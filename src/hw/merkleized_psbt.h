// A PSBT as the Bitcoin app reads it: in version 2 form (the unsigned transaction's parts as
// fields of the global, input and output maps), each map committed to by the Merkle roots of its
// sorted keys and of their values.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "btc/bytes.h"
#include "btc/psbt.h"

namespace tarnovell::hw {

using PsbtMap = std::map<btc::Bytes, btc::Bytes>;  // full key -> value, in key order

struct PsbtV2Maps {
  PsbtMap global;
  std::vector<PsbtMap> inputs;
  std::vector<PsbtMap> outputs;
};

// The PSBT's records, its unsigned transaction moved into the version 2 fields; nullopt when its
// own serialization does not read back (which would be a broken invariant of the PSBT).
std::optional<PsbtV2Maps> psbt_v2_maps(const btc::Psbt& psbt);

// The number of entries, the root of the keys and the root of the values.
btc::Bytes map_commitment(const PsbtMap& map);

}  // namespace tarnovell::hw
