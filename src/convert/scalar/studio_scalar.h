// Scalar form of the studio-range and full-range pixel arithmetic: the
// reference every vector kernel is checked against.
#pragma once

#include <cstdint>

#include "convert/row_kernels.h"

namespace lumo {

// High half of a signed 16-bit product (floor of a * b / 65536).
inline int16_t mul_high(int16_t a, int16_t b) {
  return static_cast<int16_t>((static_cast<int32_t>(a) * b) >> 16);
}

inline int16_t wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// Channel sums before the bias, in wrapping 16-bit arithmetic.
struct StudioSums {
  int16_t r, g, b;
};

inline StudioSums studio_sums(uint8_t y, uint8_t cb, uint8_t cr) {
  const int16_t yt = mul_high(static_cast<int16_t>(y * 64), kLumaScale);
  const int16_t bt = mul_high(static_cast<int16_t>(cb * 16), kChromaScale);
  const int16_t rt = mul_high(static_cast<int16_t>(cr * 32), kChromaScale);
  return {wrap16(yt + 2 * rt), wrap16(yt - wrap16(bt + rt)), wrap16(yt + 5 * bt)};
}

// Bias (plus dither) with signed saturation, then the floor with unsigned
// saturation: a 12-bit value, 4 bits of fraction.
inline uint16_t studio_finish(int16_t sum, int16_t bias) {
  int32_t v = static_cast<int32_t>(sum) + bias;
  if (v > 32767) v = 32767;
  if (v < -32768) v = -32768;
  const uint16_t u = static_cast<uint16_t>(v);
  return u > kBiasFloor ? static_cast<uint16_t>(u - kBiasFloor) : 0;
}

inline uint8_t clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

struct Rgb8 {
  uint8_t r, g, b;
};

inline Rgb8 full_range_pixel(uint8_t y, uint8_t cb, uint8_t cr) {
  const int16_t cbp = wrap16((cb - 128) * 256);
  const int16_t crp = wrap16((cr - 128) * 256);
  const int dr = wrap16(mul_high(crp, kFullCrRed) + 31) >> 6;
  const int dg = wrap16(mul_high(cbp, kFullCbGreen) + mul_high(crp, kFullCrGreen) + 31) >> 6;
  const int db = wrap16(mul_high(cbp, kFullCbBlue) + 31) >> 6;
  return {clamp255(y + dr), clamp255(y + dg), clamp255(y + db)};
}

}  // namespace lumo
