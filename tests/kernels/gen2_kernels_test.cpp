// Every SIMD kernel against the scalar reference on many random inputs,
// extremes included; outputs (and the untouched bytes around them) must be
// identical. Inputs sit in buffers of exactly the size a kernel may read, so
// a sanitizer build also catches reads outside a kernel's footprint.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "gen2/kernels/kernel_sets_for_test.h"

namespace lumo::gen2::test {
namespace {

// Random inputs drawn per test and kernel set; BlockCopies uses its own smaller count.
constexpr int kIterations = 3000;

// Each fixture seeds its generator with the same constant, so a failing iteration repeats exactly
// on a rerun. uniform includes both ends of its range.
class Random {
 public:
  explicit Random(uint32_t seed) : gen_(seed) {}
  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen_); }
  // uniform(0, 99) has 100 equally likely results, so chance(30) is true 30 times in 100.
  bool chance(int percent) { return uniform(0, 99) < percent; }

  // Pixels: uniform, all 0, all 255, only 0/255, or a gentle ramp.
  void pixels(std::vector<uint8_t>& v) {
    // One mode is drawn per call and used for the whole vector, so each buffer is consistently of
    // one kind.
    const int mode = uniform(0, 4);
    const int base = uniform(0, 255);
    for (auto& p : v) {
      switch (mode) {
        case 0:
          p = static_cast<uint8_t>(uniform(0, 255));
          break;
        case 1:
          p = 0;
          break;
        case 2:
          p = 255;
          break;
        case 3:
          p = chance(50) ? 255 : 0;
          break;
        default:
          // The ramp keeps pixels within 6 of the base, clamped to a byte. For example, base 252
          // gives 246 to 255.
          p = static_cast<uint8_t>(std::clamp(base + uniform(-6, 6), 0, 255));
          break;
      }
    }
  }

  // 16-bit values: full range, the extremes, sparse, or decoder-sized.
  void words(int16_t* v, size_t n) {
    const int mode = uniform(0, 5);
    for (size_t i = 0; i < n; ++i) {
      switch (mode) {
        case 0:
          v[i] = static_cast<int16_t>(uniform(-32768, 32767));
          break;
        case 1:
          v[i] = 32767;
          break;
        case 2:
          v[i] = -32768;
          break;
        case 3:
          // Each value is one of the two extremes, zero or minus one, picked per element.
          v[i] = static_cast<int16_t>(std::array<int, 4>{32767, -32768, 0, -1}[uniform(0, 3)]);
          break;
        case 4:
          // Mostly zero, like sparse transform input, with about one value in five anywhere in
          // range.
          v[i] = chance(80) ? 0 : static_cast<int16_t>(uniform(-32768, 32767));
          break;
        default:
          // Values confined to 12-bit signed range.
          v[i] = static_cast<int16_t>(uniform(-2048, 2047));
          break;
      }
    }
  }

  // A lane mask is all ones or all zeros, with equal odds.
  int16_t mask_word() { return chance(50) ? -1 : 0; }

 private:
  std::mt19937 gen_;
};

// ref is the scalar set and simd the set under test. Each test gets a fresh fixture, so every test
// sees the same input sequence for each parameter.
class SimdEquivalenceTest : public testing::TestWithParam<KernelSet> {
 protected:
  const KernelSet& ref = scalar_kernel_set();
  const KernelSet& simd = GetParam();
  Random rnd{0x5eed1234u};
};

TEST_P(SimdEquivalenceTest, InverseTransforms) {
  std::vector<int16_t> coeffs(64);
  for (int it = 0; it < kIterations; ++it) {
    rnd.words(coeffs.data(), coeffs.size());
    // One time in five the first coefficient gets a full-range value, so large DC terms also
    // appear in the sparse and small-value modes.
    if (rnd.chance(20)) coeffs[0] = static_cast<int16_t>(rnd.uniform(-32768, 32767));
    // The pitch is counted in int16 values and passed in bytes, hence the doubling. At 12 values,
    // four untouched values sit after each row, and their 0x5A5A fill must survive.
    const int pitch_values = rnd.chance(50) ? 8 : 12;
    for (int form = 0; form < 3; ++form) {
      const TransformFn a = form == 0   ? ref.inverse_transform_8x8
                            : form == 1 ? ref.inverse_transform_8x8_low
                                        : ref.inverse_transform_8x8_dc;
      const TransformFn b = form == 0   ? simd.inverse_transform_8x8
                            : form == 1 ? simd.inverse_transform_8x8_low
                                        : simd.inverse_transform_8x8_dc;
      // Eight output rows at the chosen pitch, pre-filled so any write outside a row shows up in
      // the comparison.
      std::vector<int16_t> out_a(8 * pitch_values, 0x5A5A), out_b = out_a;
      a(out_a.data(), pitch_values * 2, coeffs.data());
      b(out_b.data(), pitch_values * 2, coeffs.data());
      ASSERT_EQ(out_a, out_b) << "form " << form << " iteration " << it;
    }
  }
}

TEST_P(SimdEquivalenceTest, TwoBlockTransforms) {
  std::vector<int16_t> left(64), right(64);
  for (int it = 0; it < kIterations; ++it) {
    rnd.words(left.data(), left.size());
    rnd.words(right.data(), right.size());
    // The pair kernels write two 8-wide blocks side by side, 16 values per row. A pitch of 20
    // leaves a four-value gap per row.
    const int pitch_values = rnd.chance(50) ? 16 : 20;
    for (const bool low : {false, true}) {
      const TransformPairFn a =
          low ? ref.inverse_transform_8x8_pair_low : ref.inverse_transform_8x8_pair;
      const TransformPairFn b =
          low ? simd.inverse_transform_8x8_pair_low : simd.inverse_transform_8x8_pair;
      std::vector<int16_t> out_a(8 * pitch_values, 0x5A5A), out_b = out_a;
      a(out_a.data(), pitch_values * 2, left.data(), right.data());
      b(out_b.data(), pitch_values * 2, left.data(), right.data());
      ASSERT_EQ(out_a, out_b) << "low " << low << " iteration " << it;
    }
  }
}

// The reduced and DC-only forms give the full transform's results on the
// blocks they are meant for.
TEST_P(SimdEquivalenceTest, ReducedFormsMatchFullTransform) {
  // A property of each set on its own, checked for the scalar set as well as the one under test.
  for (const KernelSet* k : {&ref, &simd}) {
    for (int it = 0; it < kIterations; ++it) {
      std::vector<int16_t> c(64, 0), low(16);
      rnd.words(low.data(), low.size());
      // The 16 random values fill the top-left 4 x 4 corner of the 8 x 8 block. For example, i = 5
      // lands at c[8 * 1 + 1] = c[9]; everything else stays zero.
      for (int i = 0; i < 16; ++i) c[8 * (i / 4) + i % 4] = low[i];
      std::vector<int16_t> full(64), reduced(64), dc(64);
      // A byte pitch of 16 is 8 values, so the 64 outputs are packed without gaps.
      k->inverse_transform_8x8(full.data(), 16, c.data());
      k->inverse_transform_8x8_low(reduced.data(), 16, c.data());
      ASSERT_EQ(full, reduced) << k->name << " iteration " << it;
      // Only the first coefficient remains, so the full transform can be compared with the DC-only
      // form.
      std::fill(c.begin() + 1, c.end(), int16_t{0});
      k->inverse_transform_8x8(full.data(), 16, c.data());
      k->inverse_transform_8x8_dc(dc.data(), 16, c.data());
      ASSERT_EQ(full, dc) << k->name << " iteration " << it;
    }
  }
}

TEST_P(SimdEquivalenceTest, StoreAndAddResidual) {
  // strided needs 24 * 7 + 16 = 184 values: eight rows of 16 values, 48 bytes (24 values) apart,
  // with the last row ending at the buffer end.
  std::vector<int16_t> residual(16 * 8), strided(24 * 7 + 16);
  std::vector<uint8_t> prediction(16 * 8);
  for (int it = 0; it < kIterations; ++it) {
    rnd.words(residual.data(), residual.size());
    rnd.words(strided.data(), strided.size());
    rnd.pixels(prediction);
    const int pitch = rnd.chance(50) ? 16 : 21;
    // Pre-filled with 0xCD. Pitch 21 leaves five bytes after each 16-byte row that must stay
    // unchanged.
    std::vector<uint8_t> a(pitch * 8, 0xCD), b = a;
    ref.store_residual_16x8(a.data(), pitch, residual.data());
    simd.store_residual_16x8(b.data(), pitch, residual.data());
    ASSERT_EQ(a, b) << "store, iteration " << it;
    // Residual rows 48 bytes apart.
    ref.add_residual_16x8(a.data(), pitch, strided.data(), 48, prediction.data());
    // The add runs on the same buffers the store just filled, which were equal at that point, so
    // any difference comes from the add alone.
    simd.add_residual_16x8(b.data(), pitch, strided.data(), 48, prediction.data());
    ASSERT_EQ(a, b) << "add, iteration " << it;
  }
}

TEST_P(SimdEquivalenceTest, BlockSums) {
  for (int it = 0; it < kIterations; ++it) {
    // The buffer is seven full rows plus 32 bytes, so the last row of a 32-wide block ends exactly
    // at the buffer end.
    const int pitch = rnd.uniform(32, 40);
    std::vector<uint8_t> px((7 * pitch) + 32);
    rnd.pixels(px);
    alignas(16) uint32_t a[4] = {}, b[4] = {};
    ref.block_sums_32x8(a, px.data(), pitch);
    simd.block_sums_32x8(b, px.data(), pitch);
    // The 32 x 8 kernel gives four sums, the 16 x 8 two and the 8 x 8 one; only those entries are
    // compared.
    ASSERT_TRUE(std::equal(a, a + 4, b)) << "32x8, iteration " << it;
    const uint8_t* tail16 = px.data() + 16;  // 16 columns ending at the buffer end
    ref.block_sums_16x8(a, tail16, pitch);
    simd.block_sums_16x8(b, tail16, pitch);
    ASSERT_TRUE(std::equal(a, a + 2, b)) << "16x8, iteration " << it;
    // Starting at 24, the eight columns end at byte 32 of the last row, which is the buffer end.
    const uint8_t* tail8 = px.data() + 24;
    ref.block_sum_8x8(a, tail8, pitch);
    simd.block_sum_8x8(b, tail8, pitch);
    ASSERT_EQ(a[0], b[0]) << "8x8, iteration " << it;
  }
}

// A reference plane holding exactly the rows and columns a kernel may read;
// `origin` is the source pointer. A negative pitch walks the rows upwards.
struct SourcePlane {
  // Width is cols_before + cols, and the rows are rows_before + rows. Going upwards, origin sits
  // on row rows - 1 and the walk ends at row 0, while the rows_before rows lie beyond origin at
  // higher addresses. For example, rows_before 2 and rows 19 give 21 rows with origin on row 18.
  SourcePlane(Random& rnd, int rows_before, int rows, int cols_before, int cols, bool upwards) {
    const int width = cols_before + cols;
    px.resize(static_cast<size_t>(width) * (rows_before + rows));
    rnd.pixels(px);
    pitch = upwards ? -width : width;
    const int first_row = upwards ? rows - 1 : rows_before;
    origin = px.data() + first_row * width + cols_before;
  }
  std::vector<uint8_t> px;
  const uint8_t* origin;
  int pitch;
};

TEST_P(SimdEquivalenceTest, QuarterPelPrediction) {
  for (int it = 0; it < kIterations; ++it) {
    for (int index = 0; index < 16; ++index) {
      // fx comes from the high two bits of the index and fy from the low two. A nonzero fraction
      // on an axis needs one more row or column, 9 instead of 8. For example, index 6 gives fx 1,
      // fy 2 and a 9 x 9 source.
      const int fx = index >> 2, fy = index & 3;
      SourcePlane src(rnd, 0, fy ? 9 : 8, 0, fx ? 9 : 8, rnd.chance(25));
      const int dst_pitch = rnd.chance(50) ? 8 : 16;
      std::vector<uint8_t> a(dst_pitch * 8, 0x77), b = a;
      ref.predict_8x8_qpel[index](src.origin, a.data(), src.pitch, dst_pitch);
      simd.predict_8x8_qpel[index](src.origin, b.data(), src.pitch, dst_pitch);
      ASSERT_EQ(a, b) << "index " << index << " iteration " << it;
    }
  }
}

TEST_P(SimdEquivalenceTest, HalfPelPrediction) {
  for (int it = 0; it < kIterations; ++it) {
    for (int index = 0; index < 4; ++index) {
      const int hx = index >> 1, hy = index & 1;
      // On an axis with a half step, the footprint is 2 before origin and 19 from it; otherwise it
      // is 16 from origin.
      SourcePlane src(rnd, hy ? 2 : 0, hy ? 19 : 16, hx ? 2 : 0, hx ? 19 : 16, rnd.chance(25));
      const int dst_pitch = rnd.chance(50) ? 16 : 32;
      std::vector<uint8_t> a(dst_pitch * 16, 0x77), b = a;
      ref.predict_16x16_hpel[index](src.origin, a.data(), src.pitch, dst_pitch);
      simd.predict_16x16_hpel[index](src.origin, b.data(), src.pitch, dst_pitch);
      ASSERT_EQ(a, b) << "index " << index << " iteration " << it;
    }
  }
}

TEST_P(SimdEquivalenceTest, BlockCopies) {
  for (int it = 0; it < 200; ++it) {
    SourcePlane src(rnd, 0, 16, 0, 16, rnd.chance(25));
    // The destination pitch of 20 leaves four untouched bytes per row.
    std::vector<uint8_t> a(20 * 16, 0x77), b = a;
    ref.copy_block_16x16(a.data(), 20, src.origin, src.pitch);
    simd.copy_block_16x16(b.data(), 20, src.origin, src.pitch);
    ASSERT_EQ(a, b);
    // Written two bytes to the right, partly over the 16 x 16 block just copied. The whole buffer
    // is compared, so both the overlap and the margins count.
    ref.copy_block_16x8(a.data() + 2, 20, src.origin, src.pitch);
    simd.copy_block_16x8(b.data() + 2, 20, src.origin, src.pitch);
    ASSERT_EQ(a, b);
  }
}

TEST_P(SimdEquivalenceTest, PixelEdgeFilters) {
  for (int it = 0; it < kIterations; ++it) {
    int16_t mask_left[8], mask_right[8];
    // Each of the eight lanes gets its own all-ones or all-zeros mask on both sides.
    for (int k = 0; k < 8; ++k) mask_left[k] = rnd.mask_word(), mask_right[k] = rnd.mask_word();
    const int pitch = rnd.uniform(16, 20);
    // Exactly four rows of 16 bytes at the drawn pitch; nothing beyond them is readable.
    std::vector<uint8_t> a(3 * pitch + 16);
    rnd.pixels(a);
    std::vector<uint8_t> b = a;
    ref.filter_edge_horizontal_16(a.data(), pitch, mask_left, mask_right);
    simd.filter_edge_horizontal_16(b.data(), pitch, mask_left, mask_right);
    ASSERT_EQ(a, b) << "horizontal, iteration " << it;

    const int vpitch = rnd.uniform(4, 9);
    // Eight rows starting two bytes in, each with two bytes on either side of the pointer. The
    // last row's four bytes end at the buffer end.
    std::vector<uint8_t> c(7 * vpitch + 4);
    rnd.pixels(c);
    std::vector<uint8_t> d = c;
    ref.filter_edge_vertical_8(mask_left, c.data() + 2, vpitch);
    simd.filter_edge_vertical_8(mask_left, d.data() + 2, vpitch);
    ASSERT_EQ(c, d) << "vertical, iteration " << it;
  }
}

// Rows of every length up to a few vectors, so that the tails are covered;
// words with each class and intra bit, inter entries of any byte.
TEST_P(SimdEquivalenceTest, EdgeEntries) {
  for (int it = 0; it < kIterations; ++it) {
    // Zero edges is included, along with every length up to 40.
    const uint32_t n = static_cast<uint32_t>(rnd.uniform(0, 40));
    std::vector<uint16_t> side1(n + 1), side2(n);
    std::vector<uint8_t> inter(n);
    for (uint32_t i = 0; i < n; ++i) {
      side1[i] = static_cast<uint16_t>(rnd.uniform(0, 0xFFFF));
      side2[i] = static_cast<uint16_t>(rnd.uniform(0, 0xFFFF));
      // Half the inter entries are arbitrary bytes and half hold 10.
      inter[i] = static_cast<uint8_t>(rnd.chance(50) ? rnd.uniform(0, 255) : 10);
    }
    // side1 has one entry more than side2, so the overlapping call below, which reads side1 from
    // index 1, stays in bounds. That extra entry is zero.
    side1[n] = 0;
    // Eight spare bytes, filled with 0x5A, after the n outputs catch writes beyond n.
    std::vector<uint8_t> a(n + 8, 0x5A), b(n + 8, 0x5A);
    ref.edge_entries(side1.data(), side2.data(), inter.data(), n, a.data());
    simd.edge_entries(side1.data(), side2.data(), inter.data(), n, b.data());
    ASSERT_EQ(a, b) << "iteration " << it << ", " << n << " edges";
    // Overlapping rows, as the vertical edges of one block row use them.
    ref.edge_entries(side1.data(), side1.data() + 1, inter.data(), n, a.data());
    simd.edge_entries(side1.data(), side1.data() + 1, inter.data(), n, b.data());
    ASSERT_EQ(a, b) << "overlapping, iteration " << it;
  }
}

TEST_P(SimdEquivalenceTest, ResidualEdgeFilters) {
  for (int it = 0; it < kIterations; ++it) {
    // Four sets of eight lane masks, drawn once and used for both directions.
    int16_t masks[4][8];
    for (auto& m : masks)
      for (auto& w : m) w = rnd.mask_word();
    // The pitch is counted in int16 values and passed in bytes. The buffer holds exactly four rows
    // of eight values.
    const int hpitch = rnd.chance(50) ? 8 : 16;  // in values
    std::vector<int16_t> a(3 * hpitch + 8);
    rnd.words(a.data(), a.size());
    std::vector<int16_t> b = a;
    ref.filter_residual_edge_horizontal_8(a.data(), hpitch * 2, masks[0], masks[1], masks[2],
                                          masks[3]);
    simd.filter_residual_edge_horizontal_8(b.data(), hpitch * 2, masks[0], masks[1], masks[2],
                                           masks[3]);
    ASSERT_EQ(a, b) << "horizontal, iteration " << it;

    const int vpitch = rnd.chance(50) ? 4 : 16;
    // Eight rows of four values each; at pitch 4 the rows are packed.
    std::vector<int16_t> c(7 * vpitch + 4);
    rnd.words(c.data(), c.size());
    std::vector<int16_t> d = c;
    ref.filter_residual_edge_vertical_8(c.data(), vpitch * 2, masks[0], masks[1], masks[2],
                                        masks[3]);
    simd.filter_residual_edge_vertical_8(d.data(), vpitch * 2, masks[0], masks[1], masks[2],
                                         masks[3]);
    ASSERT_EQ(c, d) << "vertical, iteration " << it;
  }
}

TEST_P(SimdEquivalenceTest, FlatBlockSmoothing) {
  for (int it = 0; it < kIterations; ++it) {
    // Words near a flat centre (flag bits 0xE000) most of the time, so that
    // neighbours pass their tests; sometimes anything at all.
    std::vector<uint16_t> above(4), own(4), below(4);
    // The level lives in the low 13 bits; the top three bits carry the flags.
    const int centre = rnd.uniform(0, 0x1FFF);
    const bool wild = rnd.chance(25);
    for (auto* row : {&above, &own, &below})
      for (auto& w : *row) {
        if (wild) {
          w = static_cast<uint16_t>(rnd.uniform(0, 65535));
        } else {
          const int level = std::clamp(centre + rnd.uniform(-600, 600), 0, 0x1FFF);
          // Most words carry the 0xE000 flags; the rest get any of the eight top-three-bit
          // patterns over the same level.
          w = static_cast<uint16_t>((rnd.chance(85) ? 0xE000 : rnd.uniform(0, 7) << 13) | level);
        }
      }
    std::vector<int16_t> thresholds(8);
    const int mode = rnd.uniform(0, 3);
    // A multiple of 8, from 0 up to 2040.
    const int16_t frame_threshold = static_cast<int16_t>(rnd.uniform(0, 255) * 8);
    // Mode 0 fills the thresholds with random values and mode 1 with zeros. Modes 2 and 3 both use
    // the frame threshold for all eight, so half the iterations take that form.
    for (auto& t : thresholds)
      t = mode == 0   ? static_cast<int16_t>(rnd.uniform(-32768, 32767))
          : mode == 1 ? 0
                      : frame_threshold;
    const int pitch = rnd.chance(50) ? 16 : 24;
    for (int sel = 0; sel < 4; ++sel) {
      // Eight rows of 16 bytes at the pitch, pre-filled with 0x3C so bytes the kernels skip are
      // compared as well.
      std::vector<uint8_t> a(7 * pitch + 16, 0x3C), b = a;
      ref.smooth_flat_fixed[sel](above.data(), own.data(), below.data(), thresholds.data(),
                                 a.data(), pitch);
      simd.smooth_flat_fixed[sel](above.data(), own.data(), below.data(), thresholds.data(),
                                  b.data(), pitch);
      ASSERT_EQ(a, b) << "fixed, selector " << sel << " iteration " << it;
      // The float forms run on the buffers the fixed forms left behind, which were just checked to
      // be equal.
      ref.smooth_flat_float[sel](above.data(), own.data(), below.data(), thresholds.data(),
                                 a.data(), pitch);
      simd.smooth_flat_float[sel](above.data(), own.data(), below.data(), thresholds.data(),
                                  b.data(), pitch);
      ASSERT_EQ(a, b) << "float, selector " << sel << " iteration " << it;
    }
  }
}

// One instantiation per set returned by simd_sets(), with test names given by SetName.
INSTANTIATE_TEST_SUITE_P(Sets, SimdEquivalenceTest, testing::ValuesIn(simd_sets()), SetName());

}  // namespace
}  // namespace lumo::gen2::test
