// The reference: the transform as written, then byte stores.
#include "gen1/gen1_idct.h"
#include "gen1/kernels/gen1_kernels.h"

namespace lumo::gen1::scalar {

void idct_bytes(uint8_t out[64], const int16_t coefficients[64], const int32_t* dequant) {
  int32_t v[64];
  gen1_idct(coefficients, dequant, v);
  // The cast keeps the low 8 bits with no clamping, so 257 becomes 1 and -1 becomes 255.
  for (uint32_t p = 0; p < 64; ++p) out[p] = static_cast<uint8_t>(v[p]);
}

void idct_add(uint8_t* dst, uint32_t pitch, const int16_t coefficients[64], const int32_t* dequant,
              const uint8_t* src, uint32_t src_pitch) {
  int32_t v[64];
  gen1_idct(coefficients, dequant, v);
  // The whole source block is copied into s before any store, so dst and src may overlap; the sum
  // below wraps modulo 256.
  uint8_t s[64];
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) s[y * 8 + x] = src[y * src_pitch + x];
  }
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x)
      dst[y * pitch + x] = static_cast<uint8_t>(s[y * 8 + x] + v[y * 8 + x]);
  }
}

}  // namespace lumo::gen1::scalar
