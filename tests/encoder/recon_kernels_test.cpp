// The encoder's copies of the decoder's pixel arithmetic must agree with the
// decoder's kernels bit for bit: any difference would make the encoder's
// predictions drift from what the decoder shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "encoder/float_mode.h"
#include "encoder/recon.h"
#include "gen2/kernels/kernels.h"
#include "lumo/lumo_base.h"

namespace lumo::enc {
namespace {

// Before each test, installs the decoder's kernel tables for the running CPU, so the decoder's
// function tables the tests call are filled in.
class ReconKernels : public ::testing::Test {
 protected:
  void SetUp() override { gen2::install_kernel_tables(lumo_cpu_features()); }
  std::mt19937 rng{1234};
  // One draw in four is 0 or 255, so extreme pixels appear often.
  uint8_t pixel() { return static_cast<uint8_t>(rng() % 4 == 0 ? (rng() % 2) * 255 : rng() % 256); }
};

// Kind 0 fills only the first ten coefficients, in ±2000; kind 1 fills about a third of the
// positions, in ±10000; kind 2 fills all of them with any 16-bit value.
TEST_F(ReconKernels, InverseTransformMatchesOnRandomAndExtremeBlocks) {
  for (int n = 0; n < 3000; ++n) {
    alignas(16) int16_t c[64] = {};
    const int kind = n % 3;
    for (int i = 0; i < 64; ++i) {
      if (kind == 0 && i < 10) c[i] = static_cast<int16_t>(static_cast<int>(rng() % 4001) - 2000);
      if (kind == 1 && rng() % 3 == 0) c[i] = static_cast<int16_t>(static_cast<int>(rng() % 20001) - 10000);
      if (kind == 2) c[i] = static_cast<int16_t>(rng());
    }
    alignas(16) int16_t want[64];
    int16_t got[64];
    // The pitch is given in bytes: 16 bytes are eight samples, so want is packed like got.
    gen2::inverse_transform_8x8(want, 16, c);
    inverse_transform(c, got);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(got[i], want[i]) << "block " << n << " sample " << i;
  }
}

TEST_F(ReconKernels, PredictionsMatchForEveryFraction) {
  const int32_t pitch = 48;
  std::vector<uint8_t> plane(pitch * 48);
  for (int n = 0; n < 200; ++n) {
    for (auto& p : plane) p = pixel();
    // Starting the block at row 8, column 8 of a 48 × 48 plane leaves room on every side for the
    // interpolation taps.
    const uint8_t* src = plane.data() + 8 * pitch + 8;
    // The index f is split into two fraction arguments, f >> 1 and f & 1, so f = 3 gives (1, 1);
    // the quarter-pel loop splits f into f >> 2 and f & 3, so f = 6 gives (1, 2).
    for (uint32_t f = 0; f < 4; ++f) {
      alignas(16) uint8_t want[256];
      uint8_t got[256];
      gen2::predict_16x16_hpel[f](src, want, pitch, 16);
      predict_16x16(src, pitch, f >> 1, f & 1, got);
      for (int i = 0; i < 256; ++i) ASSERT_EQ(got[i], want[i]) << "hpel " << f << " at " << i;
    }
    for (uint32_t f = 0; f < 16; ++f) {
      // Both outputs use a row pitch of 16, and only the eight columns of each row are compared.
      alignas(16) uint8_t want[128];
      uint8_t got[128];
      gen2::predict_8x8_qpel[f](src, want, pitch, 16);
      predict_8x8(src, pitch, f >> 2, f & 3, got, 16);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(got[16 * y + x], want[16 * y + x]) << "qpel " << f;
    }
    uint32_t sum;
    gen2::block_sum_8x8(&sum, src, pitch);
    EXPECT_EQ(block_sum(src, pitch), sum);
  }
}

// Bits 13 and 14 of each word pick a class from 0 to 3, which indexes kResidualMasks together with
// the next entry; the low 12 bits are random.
TEST_F(ReconKernels, ResidualEdgeFilterMatchesForEveryClassPair) {
  for (int n = 0; n < 500; ++n) {
    const uint16_t w1 = static_cast<uint16_t>((rng() % 4) << 13 | (rng() % 4096));
    const uint16_t w2 = static_cast<uint16_t>((rng() % 4) << 13 | (rng() % 4096));
    alignas(16) int16_t area[8][8];
    for (auto& row : area)
      for (auto& v : row) v = static_cast<int16_t>(static_cast<int>(rng() % 601) - 300);
    int16_t mine[8][8];
    std::memcpy(mine, area, sizeof area);
    if (residual_edge_filtered(w1, w2)) {
      // The edge lies between columns 3 and 4: the decoder filters columns 2 to 5 of all eight
      // rows in one call, and the encoder filters the same four samples row by row.
      gen2::filter_residual_edge_vertical_8(&area[0][2], 16, gen2::kResidualMasks[w1 >> 13],
                                            gen2::kResidualMasks[(w1 >> 13) + 1],
                                            gen2::kResidualMasks[(w2 >> 13) + 1], gen2::kResidualMasks[w2 >> 13]);
      for (int y = 0; y < 8; ++y) filter_residual_line(&mine[y][2], &mine[y][3], &mine[y][4], &mine[y][5], w1, w2);
    }
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(mine[y][x], area[y][x]) << std::hex << w1 << " " << w2;
  }
}

// The forward transforms invert the decoder's transforms: a block of
// pixels, transformed and brought back, returns within the rounding of the
// coefficients.
TEST_F(ReconKernels, ForwardTransformsInvertTheDecoders) {
  // The DC term is rounded to a multiple of 8 and then raised by 4 × 8 = 32; for example, c[0] =
  // 1016 gives (127 + 4) × 8 = 1048.
  for (int n = 0; n < 200; ++n) {
    int16_t pix[64];
    for (auto& p : pix) p = pixel();
    double c[64];
    forward_transform(pix, c);
    int16_t coeffs[64], back[64];
    for (int i = 0; i < 64; ++i) coeffs[i] = static_cast<int16_t>(std::lround(c[i]));
    coeffs[0] = static_cast<int16_t>((std::lround(c[0] / 8.0) + 4) * 8);
    inverse_transform(coeffs, back);
    auto rms = [&] {
      double e = 0;
      for (int i = 0; i < 64; ++i) e += (back[i] - pix[i]) * (back[i] - pix[i]);
      return std::sqrt(e / 64);
    };
    EXPECT_LT(rms(), 1.0) << "integer, block " << n;

    float_forward_block(pix, c);
    int16_t levels[64] = {};
    // Multiplier 1 (q = 0) over the finest matrix: levels are coefficients over the matrix entry.
    const float* m = kFloatInterLumaMatrix;
    // The matrix is read transposed: i = 1 takes m[8] and i = 8 takes m[1].
    for (int i = 1; i < 64; ++i) levels[i] = static_cast<int16_t>(std::lround(c[i] / m[8 * (i & 7) + (i >> 3)]));
    // The DC is passed as c[0] × 8 rounded, with quantizer 0, so the AC levels are the only
    // rounding.
    float_inverse_block(levels, static_cast<int32_t>(std::lround(c[0] * 8)), 0, m, back);
    EXPECT_LT(rms(), 1.0) << "float, block " << n;
  }
}

}  // namespace
}  // namespace lumo::enc
