// Constants of the floating coding mode shared with the decoder.
#pragma once

#include <cstdint>

namespace lumo::enc {

extern const float kFloatAcMultiplier[16];
extern const int32_t kFloatDcStep[16];
extern const uint32_t kFloatStartWidth[16];
extern const uint8_t kFloatLumaScan[64];
extern const uint8_t kFloatChromaScan[64];
extern const char* const kFloatLevelCodes[2][13];
extern const char* const kFloatRunCodes[2][14];
extern const float kFloatIntraLumaMatrix[64];
extern const float kFloatInterLumaMatrix[64];
extern const float kFloatChromaMatrix[64];

constexpr int kFloatMaxQuant = 15;

}  // namespace lumo::enc
