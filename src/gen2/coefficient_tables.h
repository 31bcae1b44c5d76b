// Constant tables of the block data: scans, quantizer steps and dequantization.
#pragma once

#include <cstdint>

namespace lumo::gen2 {

// Integer mode.
constexpr uint32_t kIntMaxQuant = 36;
extern const uint32_t kIntDcStep[37];            // indexed by max(q, 8)
extern const uint8_t kIntScan[64];               // scan position -> coefficient index
extern const uint16_t kIntraLumaDequant[4][64];  // row q & 3; luma and alpha
extern const uint16_t kIntraChromaDequant[4][64];
extern const uint16_t kInterDequant[4][64];  // every plane of a residual macroblock

// Floating mode.
constexpr uint32_t kFloatMaxQuant = 15;
extern const float kFloatAcMultiplier[16];
extern const int32_t kFloatDcStep[16];
extern const uint32_t kFloatStartWidth[16];
extern const uint8_t kFloatLumaScan[64];
extern const uint8_t kFloatChromaScan[64];
// Factor of coefficient index 8r + c at entry 8c + r.
extern const float kFloatIntraLumaMatrix[64];
extern const float kFloatInterLumaMatrix[64];
extern const float kFloatChromaMatrix[64];

}  // namespace lumo::gen2
