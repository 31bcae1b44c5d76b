// Block-symbol codes of both coding modes as the writer puts them. The
// quantizer, scan and dequantization constants are the decoder's own
// (gen2/coefficient_tables.h).
#pragma once

#include <cstdint>

#include "gen2/coefficient_tables.h"

namespace lumo::enc {

extern const char* const kRunCodes[2][14];  // [0]: first table, [1]: second
extern const char* const kFloatLevelCodes[2][13];
extern const char* const kFloatRunCodes[2][14];

// The quantizer ranges, signed for the encoder's arithmetic.
constexpr int kMaxQuant = static_cast<int>(gen2::kIntMaxQuant);
constexpr int kFloatMaxQuant = static_cast<int>(gen2::kFloatMaxQuant);

}  // namespace lumo::enc
