// Float-to-PCM conversion: rounding, saturation and out-of-range values; the
// vector form against the scalar reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "audio/audio_kernels.h"
#include "audio/audio_pcm.h"

namespace {

using namespace lumo::audio;

std::vector<int16_t> samples(const std::vector<uint8_t>& bytes) {
  // The bytes are taken as native-order int16 samples; an odd last byte is dropped.
  std::vector<int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

TEST(AudioPcm, RoundsToEvenSaturatesAndMapsOutOfRangeToMinimum) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float value;
    int16_t want;
  } cases[] = {
      {2.5f, 2},
      {3.5f, 4},
      {-2.5f, -2},
      {-0.5f, 0},
      {0.49999997f, 0},
      {32767.4f, 32767},
      {32767.5f, 32767},
      {40000.0f, 32767},
      {-32768.5f, -32768},
      {-1e9f, -32768},
      {2147483520.0f, 32767},
      {2147483648.0f, -32768},
      {1e30f, -32768},
      {-inf, -32768},
      {inf, -32768},
      {std::nanf(""), -32768},
  };
  // Expected outcomes: ties go to even, values past the int16 range saturate while they fit int32
  // (2147483520 gives 32767), and values from 2^31 upward, infinities and NaN give -32768.
  std::vector<float> in;
  for (const auto& c : cases) in.push_back(c.value);
  while (in.size() % 8) in.push_back(0.0f);
  std::vector<uint8_t> scalar(in.size() * 2), vector(in.size() * 2);
  pcm_from_floats_scalar(in.data(), 1.0f, static_cast<uint32_t>(in.size()), scalar.data());
  audio_kernel_table().pcm_from_floats(in.data(), 1.0f, static_cast<uint32_t>(in.size()),
                                       vector.data());
  const std::vector<int16_t> s = samples(scalar), v = samples(vector);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(s[i], cases[i].want) << cases[i].value;
    EXPECT_EQ(v[i], cases[i].want) << cases[i].value;
  }
}

TEST(AudioPcm, VectorFormMatchesScalarInPlace) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> wide(-70000.0f, 70000.0f);
  std::uniform_int_distribution<uint32_t> bits;
  for (int round = 0; round < 200; ++round) {
    // Counts run over multiples of 8 from 8 to 320, plus 5 on every third round for a tail: round
    // 0 gives 13, round 1 gives 16.
    const uint32_t count = 8 * (1 + round % 40) + (round % 3 == 0 ? 5 : 0);
    std::vector<float> in(2 * count);
    for (float& x : in) {
      // About one input in eight is a random bit pattern rather than a value in range.
      if (bits(rng) % 8 == 0) {
        const uint32_t b = bits(rng);  // any bit pattern: huge, tiny, NaN
        std::memcpy(&x, &b, 4);
      } else {
        x = wide(rng);
      }
    }
    // Odd rounds use scale 1; even rounds use 2/sqrt(4096) = 1/32, the decoder's scale for N =
    // 4096.
    const float scale = round % 2 ? 1.0f : 2.0f / std::sqrt(4096.0f);
    // Output on top of the input, as the decoder uses it.
    std::vector<float> a = in, b = in;
    // The int16 output overwrites the float input from its start; count * 2 bytes are compared.
    pcm_from_floats_scalar(a.data(), scale, count, reinterpret_cast<uint8_t*>(a.data()));
    audio_kernel_table().pcm_from_floats(b.data(), scale, count,
                                         reinterpret_cast<uint8_t*>(b.data()));
    ASSERT_EQ(std::memcmp(a.data(), b.data(), count * 2), 0) << round;
    a = in;
    b = in;
    // Two channels, the first count floats and the next count, interleaved into 4 bytes per frame
    // over the same buffer.
    pcm_interleave_two_scalar(a.data(), a.data() + count, scale, count,
                              reinterpret_cast<uint8_t*>(a.data()));
    audio_kernel_table().pcm_interleave_two(b.data(), b.data() + count, scale, count,
                                            reinterpret_cast<uint8_t*>(b.data()));
    ASSERT_EQ(std::memcmp(a.data(), b.data(), count * 4), 0) << round;
    // The interleaved scalar form against the single-channel one.
    std::vector<uint8_t> c0(count * 2), c1(count * 2);
    pcm_from_floats_scalar(in.data(), scale, count, c0.data());
    pcm_from_floats_scalar(in.data() + count, scale, count, c1.data());
    const auto* inter = reinterpret_cast<const uint8_t*>(a.data());
    // Frame k is channel 0's sample then channel 1's, each equal to the single-channel conversion
    // of the same input.
    for (uint32_t k = 0; k < count; ++k) {
      ASSERT_EQ(std::memcmp(inter + 4 * k, &c0[2 * k], 2), 0);
      ASSERT_EQ(std::memcmp(inter + 4 * k + 2, &c1[2 * k], 2), 0);
    }
  }
}

}  // namespace
