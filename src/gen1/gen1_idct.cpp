/*
 * Builds the 16 intra and 16 inter dequantiser sets on first use and runs the integer 8x8 inverse
 * transform that every kernel must reproduce bit for bit. Each factor is the position's weight
 * times its row and column scales, 4096 and the set scale, rounded through single precision.
 * gen1_idct multiplies each coefficient by its factor and drops 11 bits. It then runs a column
 * pass and a row pass in wrapping 32-bit arithmetic, and ends by adding 127 and shifting right by
 * 8.
 */
#include "gen1/gen1_idct.h"

#include <cmath>

namespace lumo::gen1 {
namespace {

// Weights by block position (row * 8 + column) for intra sets; they reach the decoder only through
// factor().
constexpr uint8_t kIntraWeights[64] = {
    16, 16, 16, 19, 16, 19, 22, 22,  //
    22, 22, 26, 24, 26, 22, 22, 27,  //
    27, 27, 26, 26, 26, 29, 29, 29,  //
    27, 27, 27, 26, 34, 34, 34, 29,  //
    29, 29, 27, 27, 37, 34, 34, 32,  //
    32, 29, 29, 38, 37, 35, 35, 34,  //
    35, 40, 40, 40, 38, 38, 48, 48,  //
    46, 46, 58, 56, 56, 69, 69, 83,
};

// Inter weights, scaled by factor() in the same way as the intra ones.
constexpr uint8_t kInterWeights[64] = {
    16, 17, 17, 18, 18, 18, 19, 19,  //
    19, 19, 20, 20, 20, 20, 20, 21,  //
    21, 21, 21, 21, 21, 22, 22, 22,  //
    22, 22, 22, 22, 23, 23, 23, 23,  //
    23, 23, 23, 23, 24, 24, 24, 25,  //
    24, 24, 24, 25, 26, 26, 26, 26,  //
    25, 27, 27, 27, 27, 27, 28, 28,  //
    28, 28, 30, 30, 30, 31, 31, 33,
};

// sqrt(2) * cos(k * pi / 16), k = 0 taken as 1; written out so that the
// tables do not depend on the math library.
constexpr double kScale[8] = {1.0, 1.387039845, 1.306562965, 1.175875602,
                              1.0, 0.785694958, 0.5411961,   0.275899379};

// Multiplier of set q, the last term of the product in factor(); set 0 leaves the scaled weights
// as they are.
constexpr double kSetScale[16] = {1.0,  4.0 / 3.0, 5.0 / 3.0, 2.0, 8.0 / 3.0, 7.0 / 2.0,
                                  4.0,  5.0,       6.0,       8.0, 12.0,      17.0,
                                  22.0, 28.0,      34.0,      44.0};

// Both tables hold 16 sets of 64 factors and are filled entirely in the constructor; tables() owns
// the one instance.
struct DequantTables {
  int32_t intra[16][64];
  int32_t inter[16][64];
  DequantTables() {
    for (uint32_t q = 0; q < 16; ++q) {
      for (uint32_t p = 0; p < 64; ++p) {
        intra[q][p] = factor(kIntraWeights[p], p, q);
        inter[q][p] = factor(kInterWeights[p], p, q);
      }
    }
  }
  // Double product left to right, then single precision, then nearest with
  // halves upward.
  static int32_t factor(uint32_t weight, uint32_t p, uint32_t q) {
    // The left-to-right order and the float step fix every rounding, so reordering the product
    // could change the last bit of a factor. For example, intra position 0 of set 0 is 16 * 1 * 1
    // * 4096 * 1 = 65536, which is exact in float and stays 65536.
    const double product =
        static_cast<double>(weight) * kScale[p / 8] * kScale[p % 8] * 4096.0 * kSetScale[q];
    const auto single = static_cast<float>(product);
    // floor(x + 0.5) rounds halves upward, so 2.5 gives 3 and 2.4 gives 2.
    return static_cast<int32_t>(std::floor(static_cast<double>(single) + 0.5));
  }
};

// As a function-local static, the tables are built on the first call, and the language runs that
// initialisation once even when several first calls happen at the same time.
const DequantTables& tables() {
  static const DequantTables t;
  return t;
}

// All sums wrap as 32-bit two's complement; shifts are arithmetic.
inline uint32_t sar(uint32_t v, int n) {
  // The bits are reinterpreted as signed so that the shift fills with the sign bit; for example
  // 0xFFFFF800 (-2048) shifted by 11 gives 0xFFFFFFFF (-1).
  return static_cast<uint32_t>(static_cast<int32_t>(v) >> n);
}

}  // namespace

// q is masked to 0..15, so q = 17 selects set 1; the pointer refers to the static tables and stays
// valid for the life of the process.
const int32_t* gen1_intra_dequant(uint32_t q) { return tables().intra[q & 15]; }
const int32_t* gen1_inter_dequant(uint32_t q) { return tables().inter[q & 15]; }

void gen1_idct(const int16_t coefficients[64], const int32_t* dequant, int32_t out[64]) {
  // Column-pass results stored row after row (row * 8 + x), so that the second pass can read one
  // row as eight consecutive values.
  uint32_t cols[64];
  for (uint32_t x = 0; x < 8; ++x) {
    uint32_t d[8];
    for (uint32_t r = 0; r < 8; ++r) {
      const uint32_t p = r * 8 + x;
      // The product is formed in unsigned arithmetic so that overflow wraps rather than being
      // undefined; the shift by 11 then removes the factor's 1/2048 units.
      d[r] = sar(static_cast<uint32_t>(static_cast<int32_t>(coefficients[p])) *
                     static_cast<uint32_t>(dequant[p]),
                 11);
    }
    // Even inputs (0, 2, 4, 6) and odd inputs (1, 3, 5, 7) are combined separately and joined in
    // the outputs. Each constant multiply is followed by a shift of 11, and idct_lanes.h repeats
    // these formulas term for term.
    const uint32_t o = d[2] + d[6] + d[0] + d[4];
    const uint32_t a = d[3] + d[5] + d[1] + d[7];
    const uint32_t b = sar((d[2] - d[6]) * 2896u, 11) - d[2] - d[6];
    const uint32_t c = d[0] - d[4] + b;
    const uint32_t dd = sar((d[5] + d[1] - d[3] - d[7]) * 3784u, 11);
    const uint32_t e = sar((d[3] - d[5]) * 5352u, 11) + dd - a;
    const uint32_t f = sar((d[1] + d[7] - d[3] - d[5]) * 2896u, 11) - e;
    const uint32_t g = d[0] + d[4] - d[2] - d[6];
    const uint32_t f2 = f + sar((d[1] - d[7]) * 2217u, 11) - dd;
    cols[0 * 8 + x] = o + a;
    cols[1 * 8 + x] = e + c;
    cols[2 * 8 + x] = d[0] - d[4] - b + f;
    cols[3 * 8 + x] = g - f2;
    cols[4 * 8 + x] = g + f2;
    cols[5 * 8 + x] = d[0] - d[4] - b - f;
    cols[6 * 8 + x] = c - e;
    cols[7 * 8 + x] = o - a;
  }
  // The row pass has the same structure applied to each row of cols, with its sums written in
  // another order; because the sums wrap, the order does not change the bits.
  for (uint32_t y = 0; y < 8; ++y) {
    const uint32_t* x = cols + y * 8;
    const uint32_t l = x[5] + x[1] + x[3] + x[7];
    const uint32_t m = x[2] + x[6];
    const uint32_t o = x[4] + x[0] + x[2] + x[6];
    const uint32_t t = sar((x[5] + x[1] - x[3] - x[7]) * 3784u, 11);
    const uint32_t u = sar((x[3] - x[5]) * 5352u, 11) + t - l;
    const uint32_t v = sar((x[2] - x[6]) * 2896u, 11) - m;
    const uint32_t w = x[0] - x[4] + v;
    const uint32_t e = sar((x[1] + x[7] - x[5] - x[3]) * 2896u, 11) - u;
    const uint32_t e2 = e + sar((x[1] - x[7]) * 2217u, 11) - t;
    const uint32_t res[8] = {l + o,
                             u + w,
                             x[0] - x[4] - v + e,
                             x[4] + x[0] - m - e2,
                             x[4] + x[0] - m + e2,
                             x[0] - x[4] - v - e,
                             w - u,
                             o - l};
    // Adding 127 before the shift rounds exact halves down: 128 gives 255 >> 8 = 0 and 384 gives
    // 511 >> 8 = 1. A lone DC coefficient of 8 with factor 65536 becomes 256 at every position, so
    // every output is 1.
    for (uint32_t k = 0; k < 8; ++k) out[y * 8 + k] = static_cast<int32_t>(sar(res[k] + 127u, 8));
  }
}

}  // namespace lumo::gen1
