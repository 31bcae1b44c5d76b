// Worked examples of the inverse transform, residual store/add and block sums,
// run on every kernel set.
#include <gtest/gtest.h>

#include <array>

#include "kernel_sets_for_test.h"

namespace lumo::gen2::test {
namespace {

class TransformTest : public testing::TestWithParam<KernelSet> {};

using Block = std::array<int16_t, 64>;

Block run(TransformFn fn, const Block& coeffs) {
  Block out{};
  fn(out.data(), 16, coeffs.data());
  return out;
}

TEST_P(TransformTest, DcOnlyBlockIsConstantWithArithmeticShift) {
  const KernelSet& k = GetParam();
  for (int16_t dc : {int16_t{64}, int16_t{-1}, int16_t{-32768}, int16_t{32767}}) {
    Block c{};
    c[0] = dc;
    const int16_t expected = static_cast<int16_t>(dc >> 6);  // 1, -1, -512, 511
    for (TransformFn fn :
         {k.inverse_transform_8x8, k.inverse_transform_8x8_low, k.inverse_transform_8x8_dc}) {
      const Block out = run(fn, c);
      for (int i = 0; i < 64; ++i) ASSERT_EQ(out[i], expected) << "dc " << dc << " at " << i;
    }
  }
}

// Stored row 1 is a horizontal frequency: the residual varies along each
// output row and is constant down the columns; stored column 1 the reverse.
TEST_P(TransformTest, FirstHarmonicOrientationAndValues) {
  const KernelSet& k = GetParam();
  // T1 of (0, 640, 0, ...) is 760, 640, 440, 160, -160, -440, -640, -760; >> 6 floors.
  const int16_t profile[8] = {11, 10, 6, 2, -3, -7, -10, -12};
  for (TransformFn fn : {k.inverse_transform_8x8, k.inverse_transform_8x8_low}) {
    Block c{};
    c[8] = 640;  // C[1][0]
    Block out = run(fn, c);
    for (int r = 0; r < 8; ++r)
      for (int col = 0; col < 8; ++col)
        ASSERT_EQ(out[8 * r + col], profile[col]) << r << "," << col;
    c = {};
    c[1] = 640;  // C[0][1]
    out = run(fn, c);
    for (int r = 0; r < 8; ++r)
      for (int col = 0; col < 8; ++col) ASSERT_EQ(out[8 * r + col], profile[r]) << r << "," << col;
  }
}

TEST_P(TransformTest, ArithmeticWrapsAtSixteenBits) {
  // x0 = x4 = 32767: x0 + x4 wraps to -2, so the even outputs are -2, 0, 0,
  // -2, -2, 0, 0, -2 and the residual -1/0 per column instead of 1023.
  Block c{};
  c[0] = 32767;
  c[32] = 32767;  // C[4][0]
  const int16_t profile[8] = {-1, 0, 0, -1, -1, 0, 0, -1};
  const Block out = run(GetParam().inverse_transform_8x8, c);
  for (int r = 0; r < 8; ++r)
    for (int col = 0; col < 8; ++col) ASSERT_EQ(out[8 * r + col], profile[col]) << r << "," << col;
}

TEST_P(TransformTest, OutputPitchIsInBytes) {
  Block c{};
  c[0] = 64 * 7;
  std::array<int16_t, 8 * 12> out{};
  GetParam().inverse_transform_8x8(out.data(), 24, c.data());  // 12 values per row
  for (int r = 0; r < 8; ++r)
    for (int col = 0; col < 12; ++col) ASSERT_EQ(out[12 * r + col], col < 8 ? 7 : 0);
}

TEST_P(TransformTest, StoreAndAddClampToBytes) {
  const KernelSet& k = GetParam();
  std::array<int16_t, 128> res{};
  std::array<uint8_t, 128> pred{};
  for (int i = 0; i < 128; ++i) {
    res[i] = (i & 1) ? -10 : 10;
    pred[i] = (i & 1) ? 3 : 250;
  }
  res[5] = 300;
  res[6] = -300;
  std::array<uint8_t, 8 * 20> pic{};
  k.add_residual_16x8(pic.data(), 20, res.data(), 32, pred.data());
  for (int r = 0; r < 8; ++r) {
    for (int col = 0; col < 16; ++col) {
      const int i = 16 * r + col;
      const int expected = i == 5 ? 255 : i == 6 ? 0 : (i & 1) ? 0 : 255;  // 3-10, 250+10
      ASSERT_EQ(pic[20 * r + col], expected) << i;
    }
    for (int col = 16; col < 20; ++col) ASSERT_EQ(pic[20 * r + col], 0);
  }
  pic.fill(7);
  k.store_residual_16x8(pic.data(), 20, res.data());
  for (int r = 0; r < 8; ++r)
    for (int col = 0; col < 16; ++col) {
      const int i = 16 * r + col;
      const int expected = i == 5 ? 255 : i == 6 ? 0 : (i & 1) ? 0 : 10;
      ASSERT_EQ(pic[20 * r + col], expected) << i;
    }
}

TEST_P(TransformTest, AddResidualHonoursResidualPitch) {
  std::array<int16_t, 8 * 32> res{};  // 64-byte pitch, second half of each row ignored
  for (int r = 0; r < 8; ++r)
    for (int col = 0; col < 32; ++col) res[32 * r + col] = static_cast<int16_t>(col < 16 ? r : 100);
  std::array<uint8_t, 128> pred;
  pred.fill(50);
  std::array<uint8_t, 128> pic{};
  GetParam().add_residual_16x8(pic.data(), 16, res.data(), 64, pred.data());
  for (int r = 0; r < 8; ++r)
    for (int col = 0; col < 16; ++col) ASSERT_EQ(pic[16 * r + col], 50 + r);
}

TEST_P(TransformTest, BlockSumsUseNestedRoundedAverages) {
  const KernelSet& k = GetParam();
  // 32x8 strip: blocks of 0, 255, rows alternating 0/255, and a single 255 row.
  std::array<uint8_t, 8 * 32> px{};
  for (int r = 0; r < 8; ++r)
    for (int col = 0; col < 32; ++col) {
      const int b = col / 8;
      px[32 * r + col] = b == 1   ? 255
                         : b == 2 ? ((r & 1) ? 255 : 0)
                         : b == 3 ? (r == 0 ? 255 : 0)
                                  : 0;
    }
  // Alternating rows: avg(0,255) = 128 per column, 1024 in all (not 1020).
  // One row of 255: 128 -> 64 -> 32 per column, 256 in all.
  alignas(16) uint32_t four[4] = {};
  k.block_sums_32x8(four, px.data(), 32);
  EXPECT_EQ(four[0], 0u);
  EXPECT_EQ(four[1], 2040u);
  EXPECT_EQ(four[2], 1024u);
  EXPECT_EQ(four[3], 256u);
  uint32_t two[2] = {};
  k.block_sums_16x8(two, px.data() + 16, 32);
  EXPECT_EQ(two[0], 1024u);
  EXPECT_EQ(two[1], 256u);
  uint32_t one = 0;
  k.block_sum_8x8(&one, px.data() + 8, 32);
  EXPECT_EQ(one, 2040u);
}

INSTANTIATE_TEST_SUITE_P(Sets, TransformTest, testing::ValuesIn(all_sets()), SetName());

}  // namespace
}  // namespace lumo::gen2::test
