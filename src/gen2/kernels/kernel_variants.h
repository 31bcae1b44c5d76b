// Per-instruction-set implementations of the kernels declared in kernels.h;
// kernel_sets.cpp bundles them into KernelSets.
#pragma once

#include <cstdint>

#include "gen2/kernels/kernels.h"

namespace lumo::gen2 {

// Declares the complete kernel list once so that the scalar and sse2 namespaces provide every name
// LUMO_KERNEL_SET takes. Each signature must match its pointer type in kernels.h, or the
// initialiser in kernel_sets.cpp fails to compile. The templates are only declared here, so the
// file defining them has to instantiate every index explicitly.
#define LUMO_GEN2_KERNEL_DECLS                                                                     \
  void inverse_transform_8x8(int16_t* out, int32_t out_pitch, const int16_t* coeffs);              \
  void inverse_transform_8x8_low(int16_t* out, int32_t out_pitch, const int16_t* coeffs);          \
  void inverse_transform_8x8_dc(int16_t* out, int32_t out_pitch, const int16_t* coeffs);           \
  void inverse_transform_8x8_pair(int16_t* out, int32_t out_pitch, const int16_t* left,            \
                                  const int16_t* right);                                           \
  void inverse_transform_8x8_pair_low(int16_t* out, int32_t out_pitch, const int16_t* left,        \
                                      const int16_t* right);                                       \
  void store_residual_16x8(uint8_t* dst, int32_t dst_pitch, const int16_t* residual);              \
  void add_residual_16x8(uint8_t* dst, int32_t dst_pitch, const int16_t* residual,                 \
                         int32_t residual_pitch, const uint8_t* prediction);                       \
  void block_sum_8x8(uint32_t* out, const uint8_t* src, int32_t src_pitch);                        \
  void block_sums_16x8(uint32_t* out, const uint8_t* src, int32_t src_pitch);                      \
  void block_sums_32x8(uint32_t* out, const uint8_t* src, int32_t src_pitch);                      \
  template <int Index>                                                                             \
  void predict_8x8_qpel(const uint8_t* src, uint8_t* dst, int32_t src_pitch, int32_t dst_pitch);   \
  template <int Index>                                                                             \
  void predict_16x16_hpel(const uint8_t* src, uint8_t* dst, int32_t src_pitch, int32_t dst_pitch); \
  void copy_block_16x16(uint8_t* dst, int32_t dst_pitch, const uint8_t* src, int32_t src_pitch);   \
  void copy_block_16x8(uint8_t* dst, int32_t dst_pitch, const uint8_t* src, int32_t src_pitch);    \
  void filter_edge_horizontal_16(uint8_t* p, int32_t pitch, const int16_t* mask_left,              \
                                 const int16_t* mask_right);                                       \
  void filter_edge_vertical_8(const int16_t* mask, uint8_t* p, int32_t pitch);                     \
  void filter_residual_edge_vertical_8(int16_t* p, int32_t pitch, const int16_t* outer1,           \
                                       const int16_t* inner1, const int16_t* inner2,               \
                                       const int16_t* outer2);                                     \
  void filter_residual_edge_horizontal_8(int16_t* p, int32_t pitch, const int16_t* outer1,         \
                                         const int16_t* inner1, const int16_t* inner2,             \
                                         const int16_t* outer2);                                   \
  void edge_entries(const uint16_t* side1, const uint16_t* side2, const uint8_t* inter,            \
                    uint32_t n, uint8_t* entries);                                                 \
  template <int Selector>                                                                          \
  void smooth_flat_fixed(const uint16_t* above, const uint16_t* own, const uint16_t* below,        \
                         const int16_t* thresholds, uint8_t* dst, int32_t dst_pitch);              \
  template <int Selector>                                                                          \
  void smooth_flat_float(const uint16_t* above, const uint16_t* own, const uint16_t* below,        \
                         const int16_t* thresholds, uint8_t* dst, int32_t dst_pitch);

namespace scalar {
// Reference definitions live in the scalar source files, which instantiate the template indices
// 0..15, 0..3 and 0..3.
LUMO_GEN2_KERNEL_DECLS
}
namespace sse2 {
// Every entry of the SSE2 set, and every entry that SSSE3 and AVX2 leave untouched, comes from
// this namespace.
LUMO_GEN2_KERNEL_DECLS
}
#undef LUMO_GEN2_KERNEL_DECLS

// Only the kernels where the wider instruction sets pay are provided.
namespace ssse3 {
// kernel_set_for installs indices 0..3 of this template, so all four need definitions.
template <int Index>
void predict_16x16_hpel(const uint8_t* src, uint8_t* dst, int32_t src_pitch, int32_t dst_pitch);
}
namespace avx2 {
// The AVX2 transform is offered only in its two-block forms; single blocks keep the SSE2
// functions.
void inverse_transform_8x8_pair(int16_t* out, int32_t out_pitch, const int16_t* left,
                                const int16_t* right);
void inverse_transform_8x8_pair_low(int16_t* out, int32_t out_pitch, const int16_t* left,
                                    const int16_t* right);
// Same contract as the other variants: prediction rows 16 bytes apart, residual rows
// residual_pitch bytes apart.
void add_residual_16x8(uint8_t* dst, int32_t dst_pitch, const int16_t* residual,
                       int32_t residual_pitch, const uint8_t* prediction);
// Only the pixel-domain filters and the vertical residual filter have AVX2 forms here; the
// horizontal residual filter stays SSE2.
void filter_edge_horizontal_16(uint8_t* p, int32_t pitch, const int16_t* mask_left,
                               const int16_t* mask_right);
void filter_edge_vertical_8(const int16_t* mask, uint8_t* p, int32_t pitch);
void filter_residual_edge_vertical_8(int16_t* p, int32_t pitch, const int16_t* outer1,
                                     const int16_t* inner1, const int16_t* inner2,
                                     const int16_t* outer2);
// All sixteen indices must be defined, because kernel_set_for names <0> in its local array even
// though it never installs it.
template <int Index>
void predict_8x8_qpel(const uint8_t* src, uint8_t* dst, int32_t src_pitch, int32_t dst_pitch);
template <int Index>
void predict_16x16_hpel(const uint8_t* src, uint8_t* dst, int32_t src_pitch, int32_t dst_pitch);
// kernel_set_for installs selectors 0..3 of both smoothing templates, replacing the whole SSE2
// arrays.
template <int Selector>
void smooth_flat_fixed(const uint16_t* above, const uint16_t* own, const uint16_t* below,
                       const int16_t* thresholds, uint8_t* dst, int32_t dst_pitch);
template <int Selector>
void smooth_flat_float(const uint16_t* above, const uint16_t* own, const uint16_t* below,
                       const int16_t* thresholds, uint8_t* dst, int32_t dst_pitch);
}  // namespace avx2

}  // namespace lumo::gen2
