// Block data of one plane of one macroblock, in both coding modes: patterns,
// DC values with their prediction, AC coefficients and the reconstruction of
// intra and residual planes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gen2/decoder_context.h"
#include "gen2/float_transform.h"
#include "gen2/kernels/kernels.h"

namespace lumo::gen2 {

// ---- shared -----------------------------------------------------------------

// DC values of a plane's blocks (block order) from their residuals: `base`
// stands in for a missing left and top neighbour; results clamped to the
// intra or residual range.
void predict_dc(const int32_t* residual, uint32_t plane, const DcContext& ctx, int32_t base,
                bool intra, int32_t* dc);

// Motion-compensated prediction of one luma/alpha quarter (16 x 16) and of one
// chroma block (8 x 8) at a clamped position.
inline void predict_quarter(const KernelSet& kernels, const uint8_t* ref, int32_t pitch, int32_t x,
                            int32_t y, uint8_t* out, int32_t out_pitch) {
  const uint8_t* src = ref + static_cast<ptrdiff_t>(y >> 1) * pitch + (x >> 1);
  kernels.predict_16x16_hpel[2 * (x & 1) + (y & 1)](src, out, pitch, out_pitch);
}
inline void predict_chroma_block(const KernelSet& kernels, const uint8_t* ref, int32_t pitch,
                                 int32_t x, int32_t y, uint8_t* out, int32_t out_pitch) {
  const uint8_t* src = ref + static_cast<ptrdiff_t>(y >> 2) * pitch + (x >> 2);
  kernels.predict_8x8_qpel[4 * (x & 3) + (y & 3)](src, out, pitch, out_pitch);
}

// The encoder's forms, on the process table.
inline void predict_quarter(const uint8_t* ref, int32_t pitch, int32_t x, int32_t y, uint8_t* out,
                            int32_t out_pitch) {
  predict_quarter(kernel_table(), ref, pitch, x, y, out, out_pitch);
}
inline void predict_chroma_block(const uint8_t* ref, int32_t pitch, int32_t x, int32_t y,
                                 uint8_t* out, int32_t out_pitch) {
  predict_chroma_block(kernel_table(), ref, pitch, x, y, out, out_pitch);
}

// Where a half of a residual or predicted macroblock plane goes.
struct HalfTargets {
  uint8_t* top;  // null: not reconstructed
  uint8_t* bottom;
  int32_t top_pitch;
  int32_t bottom_pitch;
};

// Luma/alpha quarter q of a non-intra macroblock: the picture, the scratch
// (the unkept half's right-hand quarter) or nowhere (null).
inline uint8_t* quarter_target(uint8_t* dst_mb, int32_t pitch, uint32_t q, uint32_t flags,
                               uint8_t* scratch, int32_t* out_pitch) {
  *out_pitch = pitch;
  const bool top = q < 2;
  if ((top && top_unkept(flags)) || (!top && bottom_unkept(flags))) {
    if ((q & 1) == 0) return nullptr;
    *out_pitch = 16;
    return scratch;
  }
  return dst_mb + static_cast<ptrdiff_t>(16 * (q >> 1)) * pitch + 16 * (q & 1);
}

// The two 8-row halves of a chroma macroblock plane of a non-intra macroblock.
inline HalfTargets chroma_targets(uint8_t* dst_mb, int32_t pitch, uint32_t flags,
                                  uint8_t* scratch) {
  HalfTargets t{dst_mb, dst_mb + static_cast<ptrdiff_t>(8) * pitch, pitch, pitch};
  if (top_unkept(flags)) {
    t.top = scratch;
    t.top_pitch = 16;
  }
  if (bottom_unkept(flags)) {
    t.bottom = scratch;
    t.bottom_pitch = 16;
  }
  return t;
}

// ---- integer mode -----------------------------------------------------------

uint32_t read_luma_pattern_int(BitReader& r, uint32_t previous);
uint32_t read_chroma_pattern_int(BitReader& r, uint32_t previous);
// `count` residuals; all 0 when the leading flag bit is 0, which the result
// tells (false).
bool read_dc_residuals_int(BitReader& r, uint32_t q, uint32_t count, int32_t* out);
// One block's AC coefficients (coefficient 0 left alone); returns the count
// and sets the last scan position.
uint32_t read_ac_block_int(BitReader& r, bool first_table, uint32_t q,
                           const uint16_t (*dequant)[64], int16_t* coeffs, uint32_t* last);

// Residual edge smoothing between blocks with words a (left/upper) and b.
inline bool residual_edge_skipped(uint16_t a, uint16_t b) {
  if ((a | b) < 0x2000) return true;
  if ((a & b) > 0x5FFF) {
    const int32_t diff = static_cast<int32_t>(a ^ 0x800u) - static_cast<int32_t>(b ^ 0x800u) + 32;
    if (static_cast<uint32_t>(diff) <= 64) return true;
  }
  return false;
}

// The edge two samples right of (vertical) or below (horizontal) p, 8 long.
inline void residual_edge(const KernelSet& kernels, bool vertical, int16_t* p, int32_t pitch_bytes,
                          uint16_t a, uint16_t b) {
  if (residual_edge_skipped(a, b)) return;
  const uint32_t sa = a >> 13, sb = b >> 13;
  const FilterResidualEdgeFn fn = vertical ? kernels.filter_residual_edge_vertical_8
                                           : kernels.filter_residual_edge_horizontal_8;
  fn(p, pitch_bytes, kResidualMasks[sa], kResidualMasks[sa + 1], kResidualMasks[sb + 1],
     kResidualMasks[sb]);
}

// The encoder's form, on the process table.
inline void residual_edge(bool vertical, int16_t* p, int32_t pitch_bytes, uint16_t a, uint16_t b) {
  residual_edge(kernel_table(), vertical, p, pitch_bytes, a, b);
}

// Intra plane of an MB_INTRA macroblock; `dst` at the macroblock (null: parse only).
void decode_intra_plane_int(const KernelSet& kernels, BitReader& r, uint32_t plane, uint32_t q,
                            int32_t* dc_array, const DcContext& ctx, uint32_t* pattern,
                            uint16_t* words, uint8_t* dst, int32_t pitch, uint32_t flags);
// Residual plane of an MB_MOTION_RESIDUAL macroblock, prediction included.
// `dst` at the macroblock, `ref` the reference plane (either null: parse only).
void decode_residual_plane_int(const KernelSet& kernels, BitReader& r, uint32_t plane, uint32_t q,
                               uint32_t* pattern, const uint8_t* ref, uint8_t* dst, int32_t pitch,
                               const QuarterPositions& pos, uint32_t flags, uint8_t* scratch);

// ---- floating mode ----------------------------------------------------------

uint32_t read_luma_pattern_float(BitReader& r, uint32_t previous);
uint32_t read_chroma_pattern_float(BitReader& r, uint32_t previous);

// What a residual block without AC data adds to each predicted pixel.
int32_t dc_contribution(int32_t dc);

// Plane of an MB_INTRA macroblock; reads its own quantizer change into *q.
void decode_intra_plane_float(const KernelSet& kernels, BitReader& r, uint32_t plane, uint8_t* q,
                              int32_t* dc_array, const DcContext& ctx, uint32_t* pattern,
                              uint16_t* words, uint8_t* dst, int32_t pitch, uint32_t flags);
void decode_residual_plane_float(const KernelSet& kernels, BitReader& r, uint32_t plane, uint8_t* q,
                                 uint32_t* pattern, const uint8_t* ref, uint8_t* dst, int32_t pitch,
                                 const QuarterPositions& pos, uint32_t flags, uint8_t* scratch);

}  // namespace lumo::gen2
