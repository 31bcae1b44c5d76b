// Reconstruction kernels of the second-generation decoder: inverse transform,
// residual store/add, block sums, motion-compensated prediction, edge filters
// and flat-block smoothing.
//
// Every kernel is reached through a KernelSet, a table of function pointers
// filled once per process from the processor features (kernel_table()); the
// decoder reads it through the pointer in its per-call FrameInfo, so opening
// a file never writes anything another thread may be decoding with. All
// variants give bit-identical results.
#pragma once

#include <cstdint>

namespace lumo::gen2 {

// ---- Inverse transform, residual store/add, block sums ----------------------

// out: 8 rows of 8 int16 residuals, rows out_pitch bytes apart.
// coeffs: 64 dequantised coefficients, row after row (stored row i, column j
// at coeffs[8 * i + j]).
using TransformFn = void (*)(int16_t* out, int32_t out_pitch, const int16_t* coeffs);
// Two blocks side by side: 8 rows of 16 residuals, `left`'s block in columns
// 0-7 and `right`'s in columns 8-15, each as the single-block form gives it.
using TransformPairFn = void (*)(int16_t* out, int32_t out_pitch, const int16_t* left,
                                 const int16_t* right);

// 8 rows x 16 pixels: pixel = clamp(residual, 0, 255); residual pitch is 16
// values (32 bytes).
using StoreResidualFn = void (*)(uint8_t* dst, int32_t dst_pitch, const int16_t* residual);

// 8 rows x 16 pixels: pixel = clamp(prediction + residual, 0, 255); residual
// rows are residual_pitch bytes apart, prediction rows 16 bytes apart.
using AddResidualFn = void (*)(uint8_t* dst, int32_t dst_pitch, const int16_t* residual,
                               int32_t residual_pitch, const uint8_t* prediction);

// Rounded-average sums of 8x8 blocks (0..2040 each): one, two (16x8 strip,
// left first) or four (32x8 strip, left to right; out 16-byte aligned).
using BlockSumFn = void (*)(uint32_t* out, const uint8_t* src, int32_t src_pitch);

// ---- Motion-compensated prediction ------------------------------------------

// src points into the reference plane at the vector's whole-pixel position.
using PredictFn = void (*)(const uint8_t* src, uint8_t* dst, int32_t src_pitch, int32_t dst_pitch);

// Plain copies of 16-byte rows; note the (destination, source) argument order.
using CopyBlockFn = void (*)(uint8_t* dst, int32_t dst_pitch, const uint8_t* src,
                             int32_t src_pitch);

// ---- Edge filters -----------------------------------------------------------

// A mask entry is eight int16 words, each 0 or -1. The pixel kernels use
// words 0..3 as the masks of the four samples X0..X3 across the edge.
// Entry s1 + 4 * s2 for side strengths s1 (above/left) and s2 (below/right);
// entry 15 (both 3) is all zero, but callers skip that edge entirely.
alignas(16) extern const int16_t kEdgeMasks[16][8];
// Residual-domain masks: for a side with block word w the outer sample uses
// entry (w >> 13), the inner sample entry (w >> 13) + 1.
alignas(16) extern const int16_t kResidualMasks[5][8];

// Horizontal edge between rows 1 and 2 below p; 16 columns, samples in rows
// 0..3. mask_left serves columns 0-7, mask_right columns 8-15.
using FilterEdgeH16Fn = void (*)(uint8_t* p, int32_t pitch, const int16_t* mask_left,
                                 const int16_t* mask_right);

// Vertical edge between columns -1 and 0 of p; 8 rows, samples at columns
// -2, -1, 0, +1.
using FilterEdgeV8Fn = void (*)(const int16_t* mask, uint8_t* p, int32_t pitch);

// Residual-domain filters (no clamping). The four masks are full eight-word
// vectors: outer and inner of side 1, inner and outer of side 2.
// Vertical: edge between columns 1 and 2 of p, 8 rows; mask word k serves row k.
// Horizontal: edge between rows 1 and 2 of p, 8 columns; word k serves column k.
using FilterResidualEdgeFn = void (*)(int16_t* p, int32_t pitch, const int16_t* outer1,
                                      const int16_t* inner1, const int16_t* inner2,
                                      const int16_t* outer2);

// Mask entries of a row of n edges, each between blocks with words side1[i]
// (above/left) and side2[i]: where either block is intra, class(side1) + 4 *
// class(side2), but 0 for both classes 3; between inter blocks the given
// inter[i] (0, or 10 where the vectors across the edge differ).
using EdgeEntriesFn = void (*)(const uint16_t* side1, const uint16_t* side2, const uint8_t* inter,
                               uint32_t n, uint8_t* entries);

// ---- Flat-block smoothing ---------------------------------------------------

// above/own/below: four block words each (left neighbour, block 1, block 2,
// right neighbour). thresholds: eight int16 lanes. Writes 8 rows of 8 pixels
// for each selected block: block 1 at columns 0-7, block 2 at columns 8-15.
using SmoothFlatFn = void (*)(const uint16_t* above, const uint16_t* own, const uint16_t* below,
                              const int16_t* thresholds, uint8_t* dst, int32_t dst_pitch);

// ---- Tables ------------------------------------------------------------------

struct KernelSet {
  const char* name;
  TransformFn inverse_transform_8x8;
  // Same results as the full transform for blocks whose non-zero coefficients
  // lie in rows 0-3 and columns 0-3 (coefficients outside are ignored).
  TransformFn inverse_transform_8x8_low;
  // Same results for blocks whose only non-zero coefficient is coeffs[0]
  // (every residual is coeffs[0] >> 6; the other coefficients are ignored).
  TransformFn inverse_transform_8x8_dc;
  // inverse_transform_8x8 and inverse_transform_8x8_low on two blocks at once.
  TransformPairFn inverse_transform_8x8_pair;
  TransformPairFn inverse_transform_8x8_pair_low;
  StoreResidualFn store_residual_16x8;
  AddResidualFn add_residual_16x8;
  BlockSumFn block_sum_8x8;
  BlockSumFn block_sums_16x8;
  BlockSumFn block_sums_32x8;
  // Bilinear 8x8 prediction, index 4 * fx + fy (quarter-pixel fractions 0..3).
  // Reads rows 0..8 and columns 0..8 of src (only 0..7 on an axis whose
  // fraction is 0).
  PredictFn predict_8x8_qpel[16];
  // Six-tap 16x16 prediction, index 2 * hx + hy (half-pixel fractions 0..1).
  // Reads rows/columns -2..18 on an axis whose fraction is 1, else 0..15.
  PredictFn predict_16x16_hpel[4];
  CopyBlockFn copy_block_16x16;
  CopyBlockFn copy_block_16x8;
  FilterEdgeH16Fn filter_edge_horizontal_16;
  FilterEdgeV8Fn filter_edge_vertical_8;
  FilterResidualEdgeFn filter_residual_edge_vertical_8;
  FilterResidualEdgeFn filter_residual_edge_horizontal_8;
  EdgeEntriesFn edge_entries;
  // Index: bit 0 = rebuild block 1, bit 1 = rebuild block 2; 0 does nothing.
  SmoothFlatFn smooth_flat_fixed[4];
  // Single-precision variant; expects round-to-nearest (denormals may be flushed).
  SmoothFlatFn smooth_flat_float[4];
};

// Plain C++ reference of every kernel; the definition of the arithmetic.
const KernelSet& scalar_kernel_set();
// The variants for `cpu_features` (LUMO_CPU_* bits): the scalar set without
// SSE2, else SSE2 upgraded by SSSE3 and AVX2 where they pay.
KernelSet kernel_set_for(uint32_t cpu_features);
// The set for this processor (lumo_cpu_features()), built on first use and
// constant afterwards.
const KernelSet& kernel_table();

// The encoder's reconstruction reaches the two kernels it shares with the
// decoder through the process table.
inline void inverse_transform_8x8(int16_t* out, int32_t out_pitch, const int16_t* coeffs) {
  kernel_table().inverse_transform_8x8(out, out_pitch, coeffs);
}
inline void block_sum_8x8(uint32_t* out, const uint8_t* src, int32_t src_pitch) {
  kernel_table().block_sum_8x8(out, src, src_pitch);
}

}  // namespace lumo::gen2
