// Row kernels: convert a run of pixels of one source row into destination
// pixels. Every level (scalar, SSE2, AVX2) must give identical bytes.
#pragma once

#include <cstdint>

#include "convert/converter_set.h"

namespace lumo {

// One run of a source row. The chroma pointers point at the sample of the
// run's first pixel (column x0 / 2); the pixel at x0 + i takes chroma sample
// ((x0 & 1) + i) / 2 of them.
struct RowIn {
  const uint8_t* y;
  const uint8_t* cr;
  const uint8_t* cb;
  const uint8_t* a;     // alpha input at column x0; null when the layout has no alpha
  uint32_t x0;          // absolute source column: chroma phase and dither column
  uint32_t n;           // pixels, at least 1
  uint32_t dither_row;  // 0 or 1: the row pattern of the dither
};

using RowKernel = void (*)(const RowIn& in, uint8_t* dst, const PixelLayout& layout);

struct RowKernels {
  RowKernel rgb32;   // studio range, 4 bytes per pixel
  RowKernel rgb16;   // studio range, dithered 16-bit
  RowKernel rgb8;    // studio range, dithered 8-bit
  RowKernel yuv;     // packed YUV, 2 bytes per pixel
  RowKernel full32;  // full range, 4 bytes per pixel
};

const RowKernels& scalar_row_kernels();
const RowKernels& sse2_row_kernels();
const RowKernels& avx2_row_kernels();
const RowKernels& row_kernels(KernelLevel level);
// The level for `cpu_features` (LUMO_CPU_* bits): AVX2 or SSE2 when present,
// else the scalar reference.
KernelLevel kernel_level_for(uint32_t cpu_features);
// The table for this processor (lumo_cpu_features()), chosen on first use.
const RowKernels& row_kernel_table();

// Studio-range constants.
constexpr int16_t kLumaScale = 19081;    // applied to Y * 64
constexpr int16_t kChromaScale = 26640;  // applied to Cb * 16 and Cr * 32
constexpr int16_t kBiasRed = 0x61D0;
constexpr int16_t kBiasGreen = 0x78A7;
constexpr int16_t kBiasBlue = 0x5E8D;
constexpr uint16_t kBiasFloor = 0x7000;

// Full-range constants, applied to (C - 128) * 256.
constexpr int16_t kFullCrRed = 22970;
constexpr int16_t kFullCbGreen = -5638;
constexpr int16_t kFullCrGreen = -11700;
constexpr int16_t kFullCbBlue = 29032;

// Dither offset for a channel of `bits` bits at a column and row parity.
inline int16_t dither_offset(uint32_t bits, uint32_t column_odd, uint32_t row_odd) {
  const int s = 1 << (12 - bits);
  const int v = row_odd ? (column_odd ? 3 * s / 4 : s / 4) : (column_odd ? s / 2 : 0);
  return static_cast<int16_t>(v);
}

}  // namespace lumo
