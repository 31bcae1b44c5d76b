// Reference motion-compensated prediction and block copies.
#include <cstring>

#include "gen2/kernels/kernel_variants.h"
#include "gen2/kernels/scalar/scalar_common.h"

namespace lumo::gen2::scalar {

template <int Index>
void predict_8x8_qpel(const uint8_t* src, uint8_t* dst, int32_t src_pitch, int32_t dst_pitch) {
  // Index splits into the quarter-pixel fractions, and the four weights always sum to 16. Example:
  // Index 6 gives fx = 1, fy = 2, so wa = 6, wb = 2, wc = 6, wd = 2; adding 8 and shifting by 4
  // rounds the weighted mean.
  constexpr int fx = Index >> 2, fy = Index & 3;
  constexpr int wa = (4 - fx) * (4 - fy), wb = fx * (4 - fy), wc = (4 - fx) * fy, wd = fx * fy;
  for (int y = 0; y < 8; ++y) {
    const uint8_t* s0 = src + intptr_t{y} * src_pitch;
    const uint8_t* s1 = s0 + src_pitch;
    for (int x = 0; x < 8; ++x) {
      // Pixels with weight 0 are not read: they may lie outside the plane.
      int sum = wa * s0[x] + 8;
      // `if constexpr` removes zero-weight taps at compile time, so the pixel is never read; with
      // fx = 0, column x + 1 stays untouched.
      if constexpr (wb != 0) sum += wb * s0[x + 1];
      if constexpr (wc != 0) sum += wc * s1[x];
      if constexpr (wd != 0) sum += wd * s1[x + 1];
      // The largest sum is 255 * 16 + 8 = 4088, and 4088 >> 4 = 255, so no clamp is needed.
      dst[intptr_t{y} * dst_pitch + x] = static_cast<uint8_t>(sum >> 4);
    }
  }
}

namespace {

// Six-tap half-pixel filter; taps 1/2, -2, 19/2, 19/2, -2, 1/2 over 16.
constexpr int six_tap(int m2, int m1, int p0, int p1, int p2, int p3) {
  // The halves are taken separately, each truncating, before the -2 taps are subtracted. The gains
  // add to 1 + 19 - 4 = 16. Example: a flat 100 gives 100 + 1900 - 400 = 1600, and (1600 + 8) >> 4
  // = 100.
  return ((m2 + p3) >> 1) + (((p0 + p1) * 19) >> 1) - 2 * (m1 + p2);
}

}  // namespace

template <int Index>
void predict_16x16_hpel(const uint8_t* src, uint8_t* dst, int32_t src_pitch, int32_t dst_pitch) {
  // Widening the pitch first computes the negative offsets such as x - 2 * sp at pointer width.
  const intptr_t sp = src_pitch;
  for (int y = 0; y < 16; ++y) {
    uint8_t* d = dst + intptr_t{y} * dst_pitch;
    const uint8_t* s = src + y * sp;
    for (int x = 0; x < 16; ++x) {
      // Index 2 * hx + hy selects one case: 0 is a copy, 1 filters vertically over rows -2..+3, 2
      // filters horizontally over columns -2..+3, and 3 filters both ways.
      if constexpr (Index == 0) {
        d[x] = s[x];
      } else if constexpr (Index == 1) {
        d[x] = clamp_u8(
            (six_tap(s[x - 2 * sp], s[x - sp], s[x], s[x + sp], s[x + 2 * sp], s[x + 3 * sp]) +
             8) >>
            4);
      } else if constexpr (Index == 2) {
        d[x] = clamp_u8((six_tap(s[x - 2], s[x - 1], s[x], s[x + 1], s[x + 2], s[x + 3]) + 8) >> 4);
      } else {
        // Horizontal pass kept unclamped in 16 bits, then the vertical pass.
        int16_t h[6];
        for (int k = 0; k < 6; ++k) {
          const uint8_t* r = s + (k - 2) * sp;
          // Each of rows -2..+3 gets a rounded horizontal result wrapped to 16 bits instead of
          // clamped, so the vertical pass sees values below 0 or above 255.
          h[k] = w16((six_tap(r[x - 2], r[x - 1], r[x], r[x + 1], r[x + 2], r[x + 3]) + 8) >> 4);
        }
        d[x] = clamp_u8((six_tap(h[0], h[1], h[2], h[3], h[4], h[5]) + 8) >> 4);
      }
    }
  }
}

// Explicit instantiations are needed because kernel_sets.cpp takes the address of every index
// while seeing only the declarations.
template void predict_8x8_qpel<0>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_8x8_qpel<1>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_8x8_qpel<2>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_8x8_qpel<3>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_8x8_qpel<4>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_8x8_qpel<5>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_8x8_qpel<6>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_8x8_qpel<7>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_8x8_qpel<8>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_8x8_qpel<9>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_8x8_qpel<10>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_8x8_qpel<11>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_8x8_qpel<12>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_8x8_qpel<13>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_8x8_qpel<14>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_8x8_qpel<15>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_16x16_hpel<0>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_16x16_hpel<1>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_16x16_hpel<2>(const uint8_t*, uint8_t*, int32_t, int32_t);
template void predict_16x16_hpel<3>(const uint8_t*, uint8_t*, int32_t, int32_t);

// Copies 16 bytes per row; source and destination rows must not overlap, because memcpy requires
// that.
void copy_block_16x16(uint8_t* dst, int32_t dst_pitch, const uint8_t* src, int32_t src_pitch) {
  for (int y = 0; y < 16; ++y)
    std::memcpy(dst + intptr_t{y} * dst_pitch, src + intptr_t{y} * src_pitch, 16);
}
void copy_block_16x8(uint8_t* dst, int32_t dst_pitch, const uint8_t* src, int32_t src_pitch) {
  for (int y = 0; y < 8; ++y)
    std::memcpy(dst + intptr_t{y} * dst_pitch, src + intptr_t{y} * src_pitch, 16);
}

}  // namespace lumo::gen2::scalar
