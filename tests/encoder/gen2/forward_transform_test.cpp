// The encoder's forward transforms invert the decoder's inverse transforms: a
// block of pixels, transformed, rounded to coefficients and brought back by
// the decoder's transform, returns within the rounding of the coefficients.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "encoder/gen2/forward_transform.h"
#include "gen2/coefficient_tables.h"
#include "gen2/float_transform.h"
#include "gen2/kernels/kernels.h"

namespace lumo::enc::gen2 {
namespace {

TEST(ForwardTransform, InvertsTheDecodersTransforms) {
  std::mt19937 rng{1234};
  auto pixel = [&] {
    return static_cast<int16_t>(rng() % 4 == 0 ? (rng() % 2) * 255 : rng() % 256);
  };
  for (int n = 0; n < 200; ++n) {
    int16_t pix[64];
    for (auto& p : pix) p = pixel();
    int16_t back[64];
    auto rms = [&] {
      double e = 0;
      for (int i = 0; i < 64; ++i) e += (back[i] - pix[i]) * (back[i] - pix[i]);
      return std::sqrt(e / 64);
    };

    double c[64];
    forward_transform(pix, c);
    int16_t coeffs[64];
    for (int i = 0; i < 64; ++i) coeffs[i] = static_cast<int16_t>(std::lround(c[i]));
    coeffs[0] = static_cast<int16_t>((std::lround(c[0] / 8.0) + 4) * 8);
    lumo::gen2::inverse_transform_8x8(back, 8 * sizeof(int16_t), coeffs);
    EXPECT_LT(rms(), 1.0) << "integer, block " << n;

    float_forward_block(pix, c);
    // Multiplier 1 (q = 0) over the finest matrix: levels are coefficients
    // over the matrix entry. One block in lane 0 of the four.
    const float* m = lumo::gen2::kFloatInterLumaMatrix;
    int32_t levels[4 * 64] = {};
    for (int i = 1; i < 64; ++i)
      levels[4 * i] = static_cast<int32_t>(std::lround(c[i] / m[8 * (i & 7) + (i >> 3)]));
    const int32_t dc[4] = {static_cast<int32_t>(std::lround(c[0] * 8)), 0, 0, 0};
    int16_t out[4][64];
    lumo::gen2::float_inverse_transform(levels, 0, m, dc, out);
    for (int i = 0; i < 64; ++i) back[i] = out[0][i];
    EXPECT_LT(rms(), 1.0) << "float, block " << n;
  }
}

}  // namespace
}  // namespace lumo::enc::gen2
