// Both transforms against a direct double-precision evaluation of their
// definitions, at every size the decoder uses, with the tables it uses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "audio/audio_fft.h"
#include "audio/audio_kernels.h"
#include "audio/audio_transforms.h"
#include "audio/trig_table.h"

namespace {

using namespace lumo::audio;

// cos(2 pi i / period) for i < period.
std::vector<double> cosines(size_t period) {
  std::vector<double> c(period);
  for (size_t i = 0; i < period; ++i) c[i] = std::cos(2 * M_PI * static_cast<double>(i) / period);
  return c;
}

std::vector<double> direct_inverse_real_dft(const std::vector<float>& a) {
  const size_t n = a.size();
  const std::vector<double> c = cosines(n);
  std::vector<double> out(n);
  for (size_t k = 0; k < n; ++k) {
    double s = (a[0] + a[1] * ((k & 1) ? -1.0 : 1.0)) / 2;
    for (size_t j = 1; j < n / 2; ++j) {
      const size_t i = (j * k) % n;
      // sin(x) = cos(x - pi/2)
      s += a[2 * j] * c[i] + a[2 * j + 1] * c[(i + n - n / 4) % n];
    }
    out[k] = s;
  }
  return out;
}

std::vector<double> direct_inverse_dct(const std::vector<float>& a) {
  const size_t n = a.size();
  const std::vector<double> c = cosines(4 * n);  // cos(pi j (2k + 1) / (2n)) = c[j (2k + 1) mod 4n]
  std::vector<double> out(n);
  for (size_t k = 0; k < n; ++k) {
    double s = 0;
    for (size_t j = 0; j < n; ++j) s += a[j] * c[(j * (2 * k + 1)) % (4 * n)];
    out[k] = s;
  }
  return out;
}

struct Tables {
  std::vector<float> built;
  uint32_t size;
  const float* data;
};

Tables tables_for(uint32_t n) {
  Tables t;
  if (n <= kConstantTableSize) {
    t.size = kConstantTableSize;
    t.data = kConstantTrigTable;
  } else {
    t.built.resize(n + 1);
    build_trig_table(n, t.built.data());
    t.size = n;
    t.data = t.built.data();
  }
  return t;
}

// Relative RMS error against the exact result, and the largest error in
// units of the output's RMS.
struct Error {
  double rms, max;
};

template <typename Fast, typename Exact>
Error transform_error(uint32_t n, Fast fast, Exact exact, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-1000.0f, 1000.0f);
  std::vector<float> a(n);
  for (float& v : a) v = dist(rng);
  const std::vector<double> want = exact(a);
  const Tables t = tables_for(n);
  fast(audio_kernel_table(), n, a.data(), t.size, t.data);
  double err2 = 0, ref2 = 0, worst = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const double e = a[k] - want[k];
    err2 += e * e;
    ref2 += want[k] * want[k];
    worst = std::max(worst, std::fabs(e));
  }
  const double ref_rms = std::sqrt(ref2 / n);
  return {std::sqrt(err2 / n) / ref_rms, worst / ref_rms};
}

TEST(AudioTransforms, AgreeWithDefinitionsWithinSinglePrecision) {
  for (uint32_t n : {4u, 512u, 1024u, 2048u, 4096u}) {
    for (uint32_t seed = 1; seed <= 2; ++seed) {
      const Error rdft = transform_error(n, inverse_real_dft, direct_inverse_real_dft, seed);
      const Error dct = transform_error(n, inverse_dct, direct_inverse_dct, seed);
      SCOPED_TRACE(n);
      EXPECT_LT(rdft.rms, 2e-7);
      EXPECT_LT(rdft.max, 1e-6);
      EXPECT_LT(dct.rms, 2e-7);
      EXPECT_LT(dct.max, 1e-6);
    }
  }
}

TEST(AudioTransforms, SmallCases) {
  // Four-point inverse real DFT of (R0, R2, R1, I1).
  float a[4] = {3.0f, 1.0f, 5.0f, 7.0f};
  inverse_real_dft(audio_kernel_table(), 4, a, kConstantTableSize, kConstantTrigTable);
  EXPECT_EQ(a[0], 2.0f + 5.0f);
  EXPECT_EQ(a[1], 1.0f + 7.0f);
  EXPECT_EQ(a[2], 2.0f - 5.0f);
  EXPECT_EQ(a[3], 1.0f - 7.0f);

  // a[1] = 2 alone alternates; a unit impulse at 0 through the inverse DCT
  // (first term not halved) is 1 everywhere.
  for (uint32_t n : {4u, 512u, 2048u}) {
    std::vector<float> alt(n, 0.0f), dc(n, 0.0f);
    alt[1] = 2.0f;
    dc[0] = 1.0f;
    inverse_real_dft(audio_kernel_table(), n, alt.data(), kConstantTableSize, kConstantTrigTable);
    inverse_dct(audio_kernel_table(), n, dc.data(), kConstantTableSize, kConstantTrigTable);
    for (uint32_t k = 0; k < n; ++k) {
      ASSERT_NEAR(alt[k], (k & 1) ? -1.0f : 1.0f, 1e-6f) << n << " " << k;
      ASSERT_NEAR(dc[k], 1.0f, 1e-6f) << n << " " << k;
    }
  }
}

TEST(AudioTransforms, VectorFftMatchesScalarExactly) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> exponent(-60, 60);
  std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
  std::vector<float> big(4097);
  build_trig_table(4096, big.data());
  for (uint32_t m = 2; m <= 2048; m *= 2) {
    for (int round = 0; round < 6; ++round) {
      const bool inverse = round & 1;
      const bool own_table = m == 2048;
      std::vector<float> a(2 * m);
      // Magnitudes over many orders, some exact zeros and extremes.
      for (float& x : a) {
        const int r = static_cast<int>(rng() % 50);
        x = r == 0   ? 0.0f
            : r == 1 ? 3.0e38f
            : r == 2 ? -1.0e-38f
                     : std::ldexp(mantissa(rng), exponent(rng));
      }
      std::vector<float> b = a;
      const float* table = own_table ? big.data() : kConstantTrigTable;
      const uint32_t size = own_table ? 4096 : kConstantTableSize;
      complex_fft_scalar(m, a.data(), table, size, inverse);
      complex_fft_sse2(m, b.data(), table, size, inverse);
      // Bit for bit; a NaN (from overflowing extremes) only has to stay a NaN.
      for (size_t i = 0; i < a.size(); ++i) {
        if (std::isnan(a[i]) && std::isnan(b[i])) continue;
        ASSERT_EQ(std::memcmp(&a[i], &b[i], sizeof(float)), 0) << m << " " << round << " " << i;
      }
    }
  }
}

}  // namespace
