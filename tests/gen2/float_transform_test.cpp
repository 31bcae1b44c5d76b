// The four-lane floating-mode transform gives the reference's samples on
// random and extreme inputs, with and without denormal flushing.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "gen2/coefficient_tables.h"
#include "gen2/float_mode.h"
#include "gen2/float_transform.h"

namespace lumo::gen2::test {
namespace {

#if defined(__SSE2__)
TEST(Gen2FloatTransform, FourLaneVersionEqualsReference) {
  // A fixed seed makes every failing iteration reproducible from its number.
  std::mt19937 rng(77);
  const float* matrices[3] = {kFloatIntraLumaMatrix, kFloatInterLumaMatrix, kFloatChromaMatrix};
  for (bool flush : {false, true}) {
    // Each pass runs all 3000 iterations under one guard, so both transforms see the same flush
    // setting.
    const FloatModeGuard mode(flush);
    for (int iter = 0; iter < 3000; ++iter) {
      int32_t levels[256] = {};
      int32_t dc[4];
      // The iteration number cycles the four input kinds, so each kind gets 750 iterations per
      // pass.
      const int kind = iter % 4;
      for (int32_t& l : levels) {
        const uint32_t r = rng();
        if (kind == 0) {
          l = (r % 8 == 0) ? static_cast<int32_t>(r % 2051) - 1025 : 0;  // sparse, stream range
        } else if (kind == 1) {
          l = static_cast<int32_t>(r % 2051) - 1025;  // dense, stream range
        } else if (kind == 2) {
          l = (r % 3 == 0) ? (r & 1 ? INT32_MAX : INT32_MIN) : 0;  // beyond any stream: saturation
        } else {
          // Shifting a random signed word right by 0..30 spreads magnitudes from the full range
          // down to -2..1.
          l = (r % 16 == 0) ? static_cast<int32_t>(rng()) >> (r % 31) : 0;
        }
      }
      // rng() % 3071 is 0..3070, so each DC value lies in -1023..2047.
      for (int32_t& d : dc) d = static_cast<int32_t>(rng() % 3071) - 1023;
      const uint32_t q = rng() % 16;
      const float* m = matrices[rng() % 3];
      int16_t ref[4][64], simd[4][64];
      float_inverse_transform_scalar(levels, q, m, dc, ref);
      float_inverse_transform_sse2(levels, q, m, dc, simd);
      // A byte comparison of all four 64-sample blocks fails on any single differing sample.
      ASSERT_EQ(std::memcmp(ref, simd, sizeof ref), 0)
          << "iteration " << iter << " flush " << flush;
    }
  }
}
#endif

}  // namespace
}  // namespace lumo::gen2::test
