/*
 * Keeps one constant table of kernel pointers per instruction set, chosen by the LUMO_CPU_SSE2
 * bit; audio_kernel_table caches the choice for this processor.
 */
#include "audio/audio_kernels.h"

#include "audio/audio_fft.h"
#include "audio/audio_pcm.h"
#include "lumo/lumo_base.h"

namespace lumo::audio {
namespace {

constexpr AudioKernels kScalar{"scalar", complex_fft_scalar, pcm_from_floats_scalar,
                               pcm_interleave_two_scalar};
constexpr AudioKernels kSse2{"sse2", complex_fft_sse2, pcm_from_floats_sse2,
                             pcm_interleave_two_sse2};

}  // namespace

const AudioKernels& scalar_audio_kernels() { return kScalar; }

const AudioKernels& audio_kernels_for(uint32_t cpu_features) {
  return (cpu_features & LUMO_CPU_SSE2) ? kSse2 : kScalar;
}

const AudioKernels& audio_kernel_table() {
  // Initialised once; it refers to a static table, which lives for the whole process.
  static const AudioKernels& table = audio_kernels_for(lumo_cpu_features());
  return table;
}

}  // namespace lumo::audio
