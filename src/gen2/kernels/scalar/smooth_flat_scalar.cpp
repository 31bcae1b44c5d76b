// Reference flat-block smoothing, fixed-point and single-precision variants.
#include "gen2/kernels/kernel_variants.h"
#include "gen2/kernels/scalar/scalar_common.h"
#include "gen2/kernels/smooth_weights.h"

namespace lumo::gen2::scalar {
namespace {

// The low 13 bits are the level. pick compares whole words but returns only these bits.
constexpr int kLevelMask = 0x1FFF;

// A neighbour counts when its whole word (flag bits included) lies within the
// threshold of the centre's; otherwise `fallback` stands in for it.
int16_t pick(uint16_t n, uint16_t c, int16_t threshold, int16_t fallback) {
  // The difference and its negation are wrapped to 16 bits, and the larger of the two is used as
  // the magnitude.
  const int16_t diff = w16(n - c);
  const int16_t neg = w16(-diff);
  const int16_t magnitude = diff > neg ? diff : neg;
  // The test is strict, so a threshold of 0 rejects even an identical neighbour and a threshold of
  // 1 accepts only identical words.
  return magnitude < threshold ? static_cast<int16_t>(n & kLevelMask) : fallback;
}

// The nine levels UL, U, UR, L, C, R, DL, D, DR of block k (0 or 1) of the pair.
void neighbourhood(const uint16_t* above, const uint16_t* own, const uint16_t* below,
                   const int16_t* thr, int k, int16_t v[kNeighbourCount]) {
  // Block k's centre is own[1 + k], its left is own[k] and its right is own[2 + k]; for block 1
  // the right neighbour is block 2, and for block 2 the left neighbour is block 1.
  const uint16_t c = own[1 + k];
  const int16_t centre = static_cast<int16_t>(c & kLevelMask);
  v[kC] = centre;
  // Lanes k, 2 + k, 4 + k and 6 + k hold block k's left, right, above and below thresholds.
  v[kL] = pick(own[k], c, thr[k], centre);
  v[kR] = pick(own[2 + k], c, thr[2 + k], centre);
  v[kU] = pick(above[1 + k], c, thr[4 + k], centre);
  v[kD] = pick(below[1 + k], c, thr[6 + k], centre);
  // Each corner reuses the threshold of its row or column and falls back to the already resolved L
  // or R, so these lines must stay after the edge neighbours.
  v[kUL] = pick(above[k], c, thr[4 + k], v[kL]);
  v[kUR] = pick(above[2 + k], c, thr[6 + k], v[kR]);
  v[kDL] = pick(below[k], c, thr[k], v[kL]);
  v[kDR] = pick(below[2 + k], c, thr[2 + k], v[kR]);
}

// Keeps the high half of the product. Example: 26624 / 65536 = 0.40625, so the near weights fall
// from 0.406 through 0.281, 0.1875, 0.109, 1/16, 1/32 and 1/128 to 0 at position 7.
constexpr int16_t mulh(int16_t d, int k) { return static_cast<int16_t>((d * k) >> 16); }

// Term contributed by the neighbour before (left/upper) position i.
int16_t near_term(int16_t d, int i) {
  switch (i) {
    case 0:
      return mulh(d, 26624);
    case 1:
      return mulh(d, 18432);
    case 2:
      return mulh(d, 12288);
    case 3:
      return mulh(d, 7168);
    case 4:
      return static_cast<int16_t>(d >> 4);
    case 5:
      return static_cast<int16_t>(d >> 5);
    case 6:
      return static_cast<int16_t>(d >> 7);
    default:
      return 0;
  }
}
// Term contributed by the neighbour after (right/lower) position i.
int16_t far_term(int16_t d, int i) { return near_term(d, 7 - i); }

void horizontal_stage(int16_t z, int16_t l, int16_t r, int16_t h[8]) {
  const int16_t dl = w16(l - z);
  const int16_t dr = w16(r - z);
  // The +4 is carried in every h value and cancels in du and dd, so one rounding offset survives
  // to the final >> 3. Example: nine equal levels of 800 give 804, and 804 >> 3 = 100.
  for (int x = 0; x < 8; ++x) h[x] = w16(z + 4 + near_term(dl, x) + far_term(dr, x));
}

void smooth_fixed_block(const int16_t v[kNeighbourCount], uint8_t* dst, int32_t pitch) {
  int16_t hu[8], hc[8], hd[8];
  horizontal_stage(v[kU], v[kUL], v[kUR], hu);
  horizontal_stage(v[kC], v[kL], v[kR], hc);
  horizontal_stage(v[kD], v[kDL], v[kDR], hd);
  for (int x = 0; x < 8; ++x) {
    const int16_t du = w16(hu[x] - hc[x]);
    const int16_t dd = w16(hd[x] - hc[x]);
    for (int y = 0; y < 8; ++y)
      dst[intptr_t{y} * pitch + x] = clamp_u8(w16(hc[x] + near_term(du, y) + far_term(dd, y)) >> 3);
  }
}

void smooth_float_block(const int16_t v[kNeighbourCount], uint8_t* dst, int32_t pitch) {
  for (int i = 0; i < 64; ++i) {
    float sum = 0.0f;
    for (int n = 0; n < kNeighbourCount; ++n) {
      // kSmoothWeights[n][i] is neighbour n's weight at pixel i, where the row is i >> 3 and the
      // column i & 7. Float addition is not associative, so the summation order 0..8 is part of
      // the result.
      const float product = kSmoothWeights[n][i] * static_cast<float>(v[n]);
      sum = sum + product;
    }
    sum = sum + kSmoothRounding;
    // The cast truncates toward zero, and the clamp follows it.
    dst[intptr_t{i >> 3} * pitch + (i & 7)] = clamp_u8(static_cast<int>(sum));
  }
}

template <bool Fixed>
void smooth_pair(int selector, const uint16_t* above, const uint16_t* own, const uint16_t* below,
                 const int16_t* thresholds, uint8_t* dst, int32_t pitch) {
  for (int k = 0; k < 2; ++k) {
    // Bit k selects block k; selector 0 writes nothing.
    if (!(selector & (1 << k))) continue;
    int16_t v[kNeighbourCount];
    neighbourhood(above, own, below, thresholds, k, v);
    // Block k is written eight pixels to the right, at columns 8k..8k+7.
    if (Fixed)
      smooth_fixed_block(v, dst + 8 * k, pitch);
    else
      smooth_float_block(v, dst + 8 * k, pitch);
  }
}

}  // namespace

template <int Selector>
void smooth_flat_fixed(const uint16_t* above, const uint16_t* own, const uint16_t* below,
                       const int16_t* thresholds, uint8_t* dst, int32_t dst_pitch) {
  smooth_pair<true>(Selector, above, own, below, thresholds, dst, dst_pitch);
}
template <int Selector>
void smooth_flat_float(const uint16_t* above, const uint16_t* own, const uint16_t* below,
                       const int16_t* thresholds, uint8_t* dst, int32_t dst_pitch) {
  smooth_pair<false>(Selector, above, own, below, thresholds, dst, dst_pitch);
}

#define LUMO_SMOOTH_INSTANCES(S)                                                        \
  template void smooth_flat_fixed<S>(const uint16_t*, const uint16_t*, const uint16_t*, \
                                     const int16_t*, uint8_t*, int32_t);                \
  template void smooth_flat_float<S>(const uint16_t*, const uint16_t*, const uint16_t*, \
                                     const int16_t*, uint8_t*, int32_t);
// All four selectors are instantiated for both variants because kernel_set_for takes the address
// of each.
LUMO_SMOOTH_INSTANCES(0)
LUMO_SMOOTH_INSTANCES(1)
LUMO_SMOOTH_INSTANCES(2)
LUMO_SMOOTH_INSTANCES(3)
#undef LUMO_SMOOTH_INSTANCES

}  // namespace lumo::gen2::scalar
