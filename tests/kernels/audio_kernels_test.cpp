// The audio kernel tables against the scalar reference on random inputs:
// the complex FFT at every size and direction, and both float-to-PCM forms
// at every length remainder, extremes and non-numbers included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "audio/audio_kernels.h"
#include "audio/trig_table.h"
#include "lumo/lumo_base.h"

namespace lumo::audio {
namespace {

// Holds only the tables this CPU supports; without SSE2 the list is empty and the tests check
// nothing.
std::vector<const AudioKernels*> vector_tables() {
  std::vector<const AudioKernels*> tables;
  if (lumo_cpu_features() & LUMO_CPU_SSE2) tables.push_back(&audio_kernels_for(LUMO_CPU_SSE2));
  return tables;
}

// Floats over many orders of magnitude, with zeros, extremes and (when
// `any_bits`) arbitrary bit patterns: huge, denormal, infinite, NaN.
float random_float(std::mt19937& rng, bool any_bits) {
  // Out of 50 outcomes, one each is zero, a huge value and a tiny negative value. With any_bits,
  // outcomes 3 to 7 are raw bit patterns. The rest are a mantissa in [-1, 1) scaled by a power of
  // two from -30 to 29.
  const uint32_t r = rng() % 50;
  if (r == 0) return 0.0f;
  if (r == 1) return 3.0e38f;
  if (r == 2) return -1.0e-38f;
  if (any_bits && r < 8) {
    const uint32_t b = static_cast<uint32_t>(rng());
    float x;
    std::memcpy(&x, &b, 4);
    return x;
  }
  const float mantissa = std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
  return std::ldexp(mantissa, static_cast<int>(rng() % 60) - 30);
}

// Bit for bit; a NaN only has to stay a NaN.
void expect_same_floats(const std::vector<float>& a, const std::vector<float>& b,
                        const std::string& what) {
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::isnan(a[i]) && std::isnan(b[i])) continue;
    // memcmp rather than == so that, for example, +0 and -0 count as different.
    ASSERT_EQ(std::memcmp(&a[i], &b[i], sizeof(float)), 0) << what << " value " << i;
  }
}

TEST(AudioKernelTables, ComplexFftEqualsScalar) {
  const AudioKernels& ref = scalar_audio_kernels();
  std::mt19937 rng(31);
  std::vector<float> big(4097);
  build_trig_table(4096, big.data());
  for (const AudioKernels* k : vector_tables()) {
    // Sizes are m = 2, 4, up to 2048. Odd rounds run the inverse. The built 4096 table serves m
    // 2048 and rounds 6 and 7; the other rounds use the constant table.
    for (uint32_t m = 2; m <= 2048; m *= 2) {
      for (int round = 0; round < 8; ++round) {
        const bool inverse = round & 1;
        const bool own_table = m == 2048 || round >= 6;
        std::vector<float> a(2 * m);
        for (float& x : a) x = random_float(rng, false);
        std::vector<float> b = a;
        const float* table = own_table ? big.data() : kConstantTrigTable;
        const uint32_t size = own_table ? 4096 : kConstantTableSize;
        // Both kernels transform their own copy of the same input in place.
        ref.complex_fft(m, a.data(), table, size, inverse);
        k->complex_fft(m, b.data(), table, size, inverse);
        expect_same_floats(
            a, b,
            std::string(k->name) + " m " + std::to_string(m) + " round " + std::to_string(round));
      }
    }
  }
}

TEST(AudioKernelTables, PcmFormsEqualScalar) {
  const AudioKernels& ref = scalar_audio_kernels();
  std::mt19937 rng(17);
  for (const AudioKernels* k : vector_tables()) {
    for (int round = 0; round < 400; ++round) {
      // Counts run from 0 to 68 and hit many remainders; for example, round 41 gives 4 + 8 = 12.
      const uint32_t count =
          static_cast<uint32_t>(round % 37) + 8 * static_cast<uint32_t>(round % 5);
      std::vector<float> in(2 * count + 1);
      for (float& x : in)
        x = rng() % 2 ? random_float(rng, true) : static_cast<float>(rng() % 140000) - 70000.0f;
      // The scale alternates between 1 and 2/64 = 1/32.
      const float scale = round % 2 ? 1.0f : 2.0f / std::sqrt(4096.0f);
      // Both outputs start with the same fill byte and have 8 spare bytes, so comparing whole
      // vectors also catches a kernel that writes beyond where the reference writes.
      std::vector<uint8_t> a(4 * count + 8, 0x5A), b(4 * count + 8, 0x5A);
      ref.pcm_from_floats(in.data(), scale, count, a.data());
      k->pcm_from_floats(in.data(), scale, count, b.data());
      ASSERT_EQ(a, b) << k->name << " single, round " << round;
      // The pair form treats in and in + count as the two sources and reuses the same output
      // vectors.
      ref.pcm_interleave_two(in.data(), in.data() + count, scale, count, a.data());
      k->pcm_interleave_two(in.data(), in.data() + count, scale, count, b.data());
      ASSERT_EQ(a, b) << k->name << " pair, round " << round;
    }
  }
}

}  // namespace
}  // namespace lumo::audio
