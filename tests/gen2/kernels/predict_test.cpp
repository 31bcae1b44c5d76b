// Worked examples of the prediction kernels and block copies, run on every
// kernel set.
#include <gtest/gtest.h>

#include <vector>

#include "kernel_sets_for_test.h"

namespace lumo::gen2::test {
namespace {

class PredictTest : public testing::TestWithParam<KernelSet> {};

// A plane of `size` x `size` pixels; origin() is pixel (margin, margin).
struct Plane {
  explicit Plane(int size_, uint8_t fill = 0) : size(size_), px(size_ * size_, fill) {}
  uint8_t& at(int x, int y) { return px[(y + kMargin) * size + x + kMargin]; }
  const uint8_t* origin() const { return px.data() + kMargin * size + kMargin; }
  static constexpr int kMargin = 4;
  int size;
  std::vector<uint8_t> px;
};

TEST_P(PredictTest, QuarterPelBilinearExamples) {
  const KernelSet& k = GetParam();
  uint8_t out[64];
  Plane p(16, 255);
  p.at(0, 0) = 0;  // A = 0, B = C = D = 255
  k.predict_8x8_qpel[5](p.origin(), out, p.size, 8);
  EXPECT_EQ(out[0], 112);  // (0 + 765 + 765 + 255 + 8) >> 4
  EXPECT_EQ(out[1], 255);

  Plane q(16, 0);
  for (int x = 0; x < 9; ++x) q.at(x, 1) = 255;  // A = 0, C = 255
  k.predict_8x8_qpel[1](q.origin(), out, q.size, 8);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(out[x], 64);       // (12*0 + 4*255 + 8) >> 4
  for (int x = 0; x < 8; ++x) EXPECT_EQ(out[8 + x], 191);  // (12*255 + 8) >> 4
}

TEST_P(PredictTest, HalfPelOneAxisExamples) {
  const KernelSet& k = GetParam();
  // Taps at x-2 .. x+3 for output column 0, same pattern in every row/column.
  struct Case {
    uint8_t taps[6];
    int expected;
  };
  const Case cases[] = {
      {{0, 0, 255, 255, 0, 0}, 255},    // F = 4845 -> 303, clamped
      {{0, 0, 255, 0, 0, 0}, 151},      // F = 2422
      {{255, 255, 0, 0, 255, 255}, 0},  // F = -765 -> -48, clamped
      {{10, 20, 30, 40, 50, 60}, 35},   // F = 35 + 665 - 140 = 560
  };
  uint8_t out[16 * 16];
  for (const Case& c : cases) {
    Plane h(32, 0), v(32, 0);
    for (int t = 0; t < 6; ++t)
      for (int i = 0; i < 16; ++i) {
        h.at(t - 2, i) = c.taps[t];
        v.at(i, t - 2) = c.taps[t];
      }
    k.predict_16x16_hpel[2](h.origin(), out, h.size, 16);
    EXPECT_EQ(out[0], c.expected) << "horizontal";
    EXPECT_EQ(out[16 * 15], c.expected) << "horizontal, last row";
    k.predict_16x16_hpel[1](v.origin(), out, v.size, 16);
    EXPECT_EQ(out[0], c.expected) << "vertical";
    EXPECT_EQ(out[15], c.expected) << "vertical, last column";
  }
}

// The horizontal intermediate of the two-axis case is carried unclamped: row
// -1 and row 2 give -48 at column 0; clamping them to 0 would give 16, not 28.
TEST_P(PredictTest, HalfPelBothAxesKeepsNegativeIntermediate) {
  Plane p(32, 0);
  for (int x = -2; x < 20; ++x) {
    p.at(x, -2) = 255;
    p.at(x, 3) = 255;
  }
  for (int y : {-1, 2}) {
    p.at(-2, y) = p.at(-1, y) = 255;
    p.at(2, y) = p.at(3, y) = 255;
  }
  uint8_t out[16 * 16];
  GetParam().predict_16x16_hpel[3](p.origin(), out, p.size, 16);
  EXPECT_EQ(out[0], 28);
}

TEST_P(PredictTest, ZeroVectorAndCopiesReproduceTheReference) {
  const KernelSet& k = GetParam();
  Plane p(40);
  for (size_t i = 0; i < p.px.size(); ++i) p.px[i] = static_cast<uint8_t>(i * 37 + 11);
  uint8_t out8[64], out16[256];
  k.predict_8x8_qpel[0](p.origin(), out8, p.size, 8);
  k.predict_16x16_hpel[0](p.origin(), out16, p.size, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      if (x < 8 && y < 8) {
        ASSERT_EQ(out8[8 * y + x], p.at(x, y));
      }
      ASSERT_EQ(out16[16 * y + x], p.at(x, y));
    }

  std::vector<uint8_t> dst(20 * 17, 0xEE);
  k.copy_block_16x8(dst.data(), 20, p.origin(), p.size);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(dst[20 * y + x], (x < 16 && y < 8) ? p.at(x, y) : 0xEE) << x << "," << y;
  k.copy_block_16x16(dst.data(), 20, p.origin(), p.size);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(dst[20 * y + x], (x < 16 && y < 16) ? p.at(x, y) : 0xEE) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Sets, PredictTest, testing::ValuesIn(all_sets()), SetName());

}  // namespace
}  // namespace lumo::gen2::test
