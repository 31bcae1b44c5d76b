// Constants shared with the second-generation decoder's integer mode.
#pragma once

#include <cstdint>

namespace lumo::enc {

// [q & 3][coefficient index]; the step of quantizer q is value << (q >> 2), over 128.
extern const uint16_t kDequantIntraLuma[4][64];
extern const uint16_t kDequantIntraChroma[4][64];
extern const uint16_t kDequantInter[4][64];
extern const uint32_t kDcStep[37];
extern const uint8_t kScan[64];  // scan position -> coefficient index
extern const char* const kRunCodes[2][14];  // [0]: first table, [1]: second

constexpr int kMaxQuant = 36;

}  // namespace lumo::enc
