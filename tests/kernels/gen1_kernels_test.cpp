// The first-generation transform kernels of every table this processor can
// run against the scalar reference: random and extreme coefficients and
// dequantisers, strided sources, and a destination overlapping its source.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "gen1/gen1_idct.h"
#include "gen1/kernels/gen1_kernels.h"
#include "lumo/lumo_base.h"

namespace lumo::gen1 {

// Tables print by name in the test list.
void PrintTo(const Gen1Kernels& k, std::ostream* os) { *os << k.name; }

namespace {

constexpr int kIterations = 4000;

std::vector<Gen1Kernels> runnable_tables() {
  std::vector<Gen1Kernels> out;
  const uint32_t f = lumo_cpu_features();
  if (f & LUMO_CPU_SSE2) out.push_back(gen1_kernels_for(LUMO_CPU_SSE2));
  if ((f & LUMO_CPU_SSE2) && (f & LUMO_CPU_AVX2))
    out.push_back(gen1_kernels_for(LUMO_CPU_SSE2 | LUMO_CPU_AVX2));
  return out;
}

struct Inputs {
  int16_t coefficients[64];
  int32_t dequant[64];
};

// Real dequantisers with decoder-sized coefficients, or anything at all:
// every sum and product wraps the same way in every variant.
Inputs random_inputs(std::mt19937& gen) {
  Inputs in{};
  const int mode = static_cast<int>(gen() % 4);
  const int32_t* table =
      (gen() & 1) ? gen1_intra_dequant(gen() % 16) : gen1_inter_dequant(gen() % 16);
  for (int p = 0; p < 64; ++p) {
    switch (mode) {
      case 0:
        in.coefficients[p] = static_cast<int16_t>(gen() % 8 == 0 ? int(gen() % 2048) - 1024 : 0);
        in.dequant[p] = table[p];
        break;
      case 1:
        in.coefficients[p] = static_cast<int16_t>(gen());
        in.dequant[p] = table[p];
        break;
      case 2:
        in.coefficients[p] = static_cast<int16_t>((gen() & 1) ? 32767 : -32768);
        in.dequant[p] = static_cast<int32_t>(gen());
        break;
      default:
        in.coefficients[p] = static_cast<int16_t>(gen());
        in.dequant[p] = static_cast<int32_t>(gen());
        break;
    }
  }
  return in;
}

class Gen1KernelsTest : public testing::TestWithParam<Gen1Kernels> {};

TEST_P(Gen1KernelsTest, BytesMatchTheReference) {
  std::mt19937 gen(0x61d);
  for (int it = 0; it < kIterations; ++it) {
    const Inputs in = random_inputs(gen);
    uint8_t want[64], got[64];
    gen1_scalar_kernels().idct_bytes(want, in.coefficients, in.dequant);
    GetParam().idct_bytes(got, in.coefficients, in.dequant);
    ASSERT_EQ(std::vector<uint8_t>(want, want + 64), std::vector<uint8_t>(got, got + 64))
        << "iteration " << it;
  }
}

// dst = src + result, in a plane with a border that must stay untouched; the
// destination is a separate plane, the source block itself, or a block
// overlapping it.
TEST_P(Gen1KernelsTest, AddMatchesTheReferenceAlsoInPlace) {
  std::mt19937 gen(0xadd);
  constexpr uint32_t kPitch = 40, kRows = 24;
  for (int it = 0; it < kIterations; ++it) {
    const Inputs in = random_inputs(gen);
    std::vector<uint8_t> plane(kPitch * kRows);
    for (uint8_t& v : plane) v = static_cast<uint8_t>(gen());
    const uint32_t src = (gen() % 8) * kPitch + gen() % 16;
    const int layout = it % 3;
    const uint32_t dst = layout == 0 ? src : (gen() % 8) * kPitch + gen() % 16;
    std::vector<uint8_t> want_plane = plane, want_other = plane, got_plane = plane,
                         got_other = plane;
    uint8_t* want_dst = (layout == 2 ? want_other.data() : want_plane.data()) + dst;
    uint8_t* got_dst = (layout == 2 ? got_other.data() : got_plane.data()) + dst;
    gen1_scalar_kernels().idct_add(want_dst, kPitch, in.coefficients, in.dequant,
                                   want_plane.data() + src, kPitch);
    GetParam().idct_add(got_dst, kPitch, in.coefficients, in.dequant, got_plane.data() + src,
                        kPitch);
    ASSERT_EQ(want_plane, got_plane) << "iteration " << it;
    ASSERT_EQ(want_other, got_other) << "iteration " << it;
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, Gen1KernelsTest, testing::ValuesIn(runnable_tables()),
                         [](const testing::TestParamInfo<Gen1Kernels>& i) {
                           return std::string(i.param.name);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Gen1KernelsTest);

}  // namespace
}  // namespace lumo::gen1
