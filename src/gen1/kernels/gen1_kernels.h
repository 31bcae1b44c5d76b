// Kernels of the first-generation decoder: the inverse transform with its
// two stores. Reached through a Gen1Kernels table chosen once per process
// from the processor's features; a decoder state keeps the pointer it was
// given, so tests can run any table. All variants give identical bytes.
#pragma once

#include <cstdint>

namespace lumo::gen1 {

// 64 transform results (low 8 bits each, no clamping), row after row.
using IdctBytesFn = void (*)(uint8_t out[64], const int16_t coefficients[64],
                             const int32_t* dequant);
// dst = src + result modulo 256; dst and src may overlap.
using IdctAddFn = void (*)(uint8_t* dst, uint32_t pitch, const int16_t coefficients[64],
                           const int32_t* dequant, const uint8_t* src, uint32_t src_pitch);

struct Gen1Kernels {
  const char* name;
  IdctBytesFn idct_bytes;
  IdctAddFn idct_add;
};

const Gen1Kernels& gen1_scalar_kernels();
// The best table for `cpu_features` (LUMO_CPU_* bits).
Gen1Kernels gen1_kernels_for(uint32_t cpu_features);
// The process's table, chosen on first use.
const Gen1Kernels& gen1_kernel_table();

namespace scalar {
void idct_bytes(uint8_t out[64], const int16_t coefficients[64], const int32_t* dequant);
void idct_add(uint8_t* dst, uint32_t pitch, const int16_t coefficients[64], const int32_t* dequant,
              const uint8_t* src, uint32_t src_pitch);
}  // namespace scalar

namespace sse2 {
void idct_bytes(uint8_t out[64], const int16_t coefficients[64], const int32_t* dequant);
void idct_add(uint8_t* dst, uint32_t pitch, const int16_t coefficients[64], const int32_t* dequant,
              const uint8_t* src, uint32_t src_pitch);
}  // namespace sse2

namespace avx2 {
void idct_bytes(uint8_t out[64], const int16_t coefficients[64], const int32_t* dequant);
void idct_add(uint8_t* dst, uint32_t pitch, const int16_t coefficients[64], const int32_t* dequant,
              const uint8_t* src, uint32_t src_pitch);
}  // namespace avx2

}  // namespace lumo::gen1
