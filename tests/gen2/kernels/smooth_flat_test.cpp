// Worked examples of the flat-block smoothing kernels, run on every kernel set.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "gen2/kernels/smooth_weights.h"
#include "kernel_sets_for_test.h"

namespace lumo::gen2::test {
namespace {

constexpr uint16_t kFlat800 = 0xE320;  // flat intra block of level 800 (pixel 100)

struct Neighbourhood {
  // Row vectors: left neighbour, block 1, block 2, right neighbour.
  std::array<uint16_t, 4> above, own, below;
  std::array<int16_t, 8> thresholds;

  static Neighbourhood uniform(uint16_t word, int16_t threshold) {
    Neighbourhood n;
    n.above.fill(word);
    n.own.fill(word);
    n.below.fill(word);
    n.thresholds.fill(threshold);
    return n;
  }
};

using Pixels = std::array<uint8_t, 8 * 16>;

Pixels run(SmoothFlatFn fn, const Neighbourhood& n, uint8_t fill = 0xAB) {
  Pixels out;
  out.fill(fill);
  fn(n.above.data(), n.own.data(), n.below.data(), n.thresholds.data(), out.data(), 16);
  return out;
}

bool block_is(const Pixels& p, int block, int value) {
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (p[16 * y + 8 * block + x] != value) return false;
  return true;
}

class SmoothFlatTest : public testing::TestWithParam<KernelSet> {};

TEST(SmoothWeights, EveryPixelsWeightsSumToOneEighth) {
  for (int i = 0; i < 64; ++i) {
    double sum = 0;
    for (int n = 0; n < kNeighbourCount; ++n) sum += kSmoothWeights[n][i];
    EXPECT_NEAR(sum, 0.1250344, 2e-7) << "pixel " << i;
  }
}

TEST_P(SmoothFlatTest, UniformNeighbourhoodStaysAtItsLevel) {
  const KernelSet& k = GetParam();
  const Neighbourhood n = Neighbourhood::uniform(kFlat800, 64);
  for (SmoothFlatFn fn : {k.smooth_flat_fixed[3], k.smooth_flat_float[3]}) {
    const Pixels p = run(fn, n);
    EXPECT_TRUE(block_is(p, 0, 100));
    EXPECT_TRUE(block_is(p, 1, 100));
  }
}

TEST_P(SmoothFlatTest, SelectorWritesOnlyTheChosenBlocks) {
  const KernelSet& k = GetParam();
  const Neighbourhood n = Neighbourhood::uniform(kFlat800, 64);
  for (const SmoothFlatFn* table : {k.smooth_flat_fixed, k.smooth_flat_float}) {
    EXPECT_TRUE(block_is(run(table[0], n), 0, 0xAB) && block_is(run(table[0], n), 1, 0xAB));
    const Pixels one = run(table[1], n);
    EXPECT_TRUE(block_is(one, 0, 100) && block_is(one, 1, 0xAB));
    const Pixels two = run(table[2], n);
    EXPECT_TRUE(block_is(two, 0, 0xAB) && block_is(two, 1, 100));
  }
}

// Fixed point, a brighter left neighbour (level 1600): the left columns lean
// towards it. Worked through the two stages by hand for row 0 (U, C and D
// rows equal, so the vertical stage changes nothing).
TEST_P(SmoothFlatTest, FixedPointLeansTowardsAcceptedNeighbour) {
  Neighbourhood n = Neighbourhood::uniform(kFlat800, 2040);
  n.above[0] = n.own[0] = n.below[0] = 0xE000 | 1600;  // left column of neighbours
  const Pixels p = run(GetParam().smooth_flat_fixed[1], n);
  // H(x) = 804 + mulh(800, K): 325, 225, 150, 87 for x < 4; 50, 25, 6, 0 after.
  const int expected[8] = {(804 + 325) >> 3, (804 + 225) >> 3, (804 + 150) >> 3, (804 + 87) >> 3,
                           (804 + 50) >> 3,  (804 + 25) >> 3,  (804 + 6) >> 3,   804 >> 3};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(p[16 * y + x], expected[x]) << x << "," << y;
}

TEST_P(SmoothFlatTest, NeighbourAtOrBeyondThresholdIsIgnored) {
  const KernelSet& k = GetParam();
  for (const SmoothFlatFn* table : {k.smooth_flat_fixed, k.smooth_flat_float}) {
    Neighbourhood n = Neighbourhood::uniform(kFlat800, 64);
    n.own[0] = kFlat800 + 64;  // difference equals the threshold: rejected
    EXPECT_TRUE(block_is(run(table[1], n), 0, 100));
    n.own[0] = kFlat800 + 63;  // accepted: the block is no longer flat
    EXPECT_FALSE(block_is(run(table[1], n), 0, 100));
    // Other flag bits: the whole-word difference is far above the threshold.
    n.own[0] = 0x2000 | 1600;
    EXPECT_TRUE(block_is(run(table[1], n), 0, 100));
  }
  // Threshold 0 rejects every neighbour: the fixed-point block comes out flat.
  Neighbourhood n = Neighbourhood::uniform(0xE000 | 1200, 0);
  n.own[1] = kFlat800;
  EXPECT_TRUE(block_is(run(k.smooth_flat_fixed[1], n), 0, 100));
}

// A rejected corner takes the value chosen for the side neighbour on its side,
// which may itself be the centre's level.
TEST_P(SmoothFlatTest, RejectedCornerFallsBackToSideValue) {
  const KernelSet& k = GetParam();
  for (const SmoothFlatFn* table : {k.smooth_flat_fixed, k.smooth_flat_float}) {
    Neighbourhood n = Neighbourhood::uniform(kFlat800, 2040);
    n.own[0] = 0xE000 | 1600;  // left accepted
    n.above[0] = 0;            // upper-left rejected
    const Pixels fallback = run(table[1], n);
    n.above[0] = 0xE000 | 1600;  // upper-left accepted at the left's level
    EXPECT_EQ(run(table[1], n), fallback);
    n.above[0] = kFlat800;  // upper-left at the centre's level
    EXPECT_NE(run(table[1], n), fallback);

    n = Neighbourhood::uniform(kFlat800, 2040);
    n.own[0] = 0;    // left rejected -> centre level
    n.above[0] = 0;  // corner falls back to it
    EXPECT_TRUE(block_is(run(table[1], n), 0, 100));
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, SmoothFlatTest, testing::ValuesIn(all_sets()), SetName());

}  // namespace
}  // namespace lumo::gen2::test
