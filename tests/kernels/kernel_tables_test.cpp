// The choice of every subsystem's kernel table from the processor features:
// the process table is the one for lumo_cpu_features(), no features give the
// scalar references, and with LUMO_CPU_MASK=0 (the KernelTablesForcedScalar
// run) the process tables are the scalar ones.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "audio/audio_kernels.h"
#include "convert/row_kernels.h"
#include "gen1/kernels/gen1_kernels.h"
#include "gen2/kernels/kernels.h"
#include "lumo/lumo_base.h"

namespace lumo {
namespace {

// Only the LUMO_CPU_FILLED bit is set, with no instruction-set bit.
constexpr uint32_t kNoFeatures = LUMO_CPU_FILLED;

// Same kernels (names aside).
bool same_gen2(const gen2::KernelSet& a, const gen2::KernelSet& b) {
  // Compares raw bytes from inverse_transform_8x8 to the end of the struct, so only members before
  // that offset, such as the name, are ignored.
  constexpr size_t first = offsetof(gen2::KernelSet, inverse_transform_8x8);
  return std::memcmp(reinterpret_cast<const char*>(&a) + first,
                     reinterpret_cast<const char*>(&b) + first,
                     sizeof(gen2::KernelSet) - first) == 0;
}
bool same_gen1(const gen1::Gen1Kernels& a, const gen1::Gen1Kernels& b) {
  // Only the two transform entry points are compared; other fields, such as the name, are not.
  return a.idct_bytes == b.idct_bytes && a.idct_add == b.idct_add;
}
bool same_convert(const RowKernels& a, const RowKernels& b) {
  // The whole table is compared byte for byte.
  return std::memcmp(&a, &b, sizeof a) == 0;
}
bool same_audio(const audio::AudioKernels& a, const audio::AudioKernels& b) {
  // Compares the three audio entry points.
  return a.complex_fft == b.complex_fft && a.pcm_from_floats == b.pcm_from_floats &&
         a.pcm_interleave_two == b.pcm_interleave_two;
}

TEST(KernelTables, ProcessTablesAreTheTablesForTheFeatures) {
  const uint32_t f = lumo_cpu_features();
  EXPECT_TRUE(same_gen2(gen2::kernel_table(), gen2::kernel_set_for(f)));
  EXPECT_TRUE(same_gen1(gen1::gen1_kernel_table(), gen1::gen1_kernels_for(f)));
  // The conversion table is reached through kernel_level_for, then row_kernels for that level.
  EXPECT_TRUE(same_convert(row_kernel_table(), row_kernels(kernel_level_for(f))));
  EXPECT_TRUE(same_audio(audio::audio_kernel_table(), audio::audio_kernels_for(f)));
  // Built once: every call hands out the same table.
  EXPECT_EQ(&gen2::kernel_table(), &gen2::kernel_table());
  EXPECT_EQ(&row_kernel_table(), &row_kernel_table());
  EXPECT_EQ(&audio::audio_kernel_table(), &audio::audio_kernel_table());
}

TEST(KernelTables, NoFeaturesGiveTheScalarTables) {
  EXPECT_TRUE(same_gen2(gen2::kernel_set_for(kNoFeatures), gen2::scalar_kernel_set()));
  EXPECT_TRUE(same_gen1(gen1::gen1_kernels_for(kNoFeatures), gen1::gen1_scalar_kernels()));
  // AVX2 alone (no SSE2 reported) is not trusted either.
  EXPECT_TRUE(same_gen1(gen1::gen1_kernels_for(LUMO_CPU_AVX2), gen1::gen1_scalar_kernels()));
  EXPECT_TRUE(same_convert(row_kernels(kernel_level_for(kNoFeatures)), scalar_row_kernels()));
  EXPECT_TRUE(same_audio(audio::audio_kernels_for(kNoFeatures), audio::scalar_audio_kernels()));
}

TEST(KernelTables, WiderFeaturesUpgradeOnlyTheirKernels) {
  const gen2::KernelSet sse2 = gen2::kernel_set_for(LUMO_CPU_SSE2);
  const gen2::KernelSet ssse3 = gen2::kernel_set_for(LUMO_CPU_SSE2 | LUMO_CPU_SSSE3);
  const gen2::KernelSet avx2 = gen2::kernel_set_for(LUMO_CPU_SSE2 | LUMO_CPU_SSSE3 | LUMO_CPU_AVX2);
  EXPECT_FALSE(same_gen2(sse2, gen2::scalar_kernel_set()));
  // Adding SSSE3 replaces this half-pel predictor but keeps the SSE2 inverse transform.
  EXPECT_NE(ssse3.predict_16x16_hpel[1], sse2.predict_16x16_hpel[1]);
  EXPECT_EQ(ssse3.inverse_transform_8x8, sse2.inverse_transform_8x8);
  EXPECT_NE(avx2.smooth_flat_float[1], ssse3.smooth_flat_float[1]);
  EXPECT_EQ(avx2.predict_8x8_qpel[0], sse2.predict_8x8_qpel[0]);  // a plain copy everywhere
  // AVX2 without SSSE3 keeps the SSE2 set.
  EXPECT_TRUE(same_gen2(gen2::kernel_set_for(LUMO_CPU_SSE2 | LUMO_CPU_AVX2), sse2));
  EXPECT_EQ(kernel_level_for(LUMO_CPU_SSE2), KernelLevel::kSse2);
  EXPECT_EQ(kernel_level_for(LUMO_CPU_SSE2 | LUMO_CPU_AVX2), KernelLevel::kAvx2);
  // AVX2 without SSE2 drops the conversion level to scalar.
  EXPECT_EQ(kernel_level_for(LUMO_CPU_AVX2), KernelLevel::kScalar);
}

TEST(KernelTablesForcedScalar, MaskedFeaturesGiveTheScalarProcessTables) {
  const char* mask = std::getenv("LUMO_CPU_MASK");
  // strtoul with base 0 accepts "0" or "0x0". Any other value, or no variable at all, skips the
  // test.
  if (!mask || std::strtoul(mask, nullptr, 0) != 0) GTEST_SKIP() << "runs with LUMO_CPU_MASK=0";
  // The mask must make the reported features exactly kNoFeatures before the process tables are
  // checked.
  EXPECT_EQ(lumo_cpu_features(), kNoFeatures);
  EXPECT_TRUE(same_gen2(gen2::kernel_table(), gen2::scalar_kernel_set()));
  EXPECT_TRUE(same_gen1(gen1::gen1_kernel_table(), gen1::gen1_scalar_kernels()));
  EXPECT_TRUE(same_convert(row_kernel_table(), scalar_row_kernels()));
  EXPECT_TRUE(same_audio(audio::audio_kernel_table(), audio::scalar_audio_kernels()));
}

}  // namespace
}  // namespace lumo
