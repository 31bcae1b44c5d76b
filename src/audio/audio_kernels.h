// The audio decoder's kernels: a table of function pointers per instruction
// set, and the table for this processor, chosen once per process.
#pragma once

#include <cstdint>

namespace lumo::audio {

struct AudioKernels {
  const char* name;
  // See audio_fft.h.
  void (*complex_fft)(uint32_t m, float* a, const float* table, uint32_t table_size, bool inverse);
  // See audio_pcm.h.
  void (*pcm_from_floats)(const float* in, float scale, uint32_t count, uint8_t* out);
  void (*pcm_interleave_two)(const float* ch0, const float* ch1, float scale, uint32_t count,
                             uint8_t* out);
};

// The scalar references; the definition of the arithmetic.
const AudioKernels& scalar_audio_kernels();
// The table for `cpu_features` (LUMO_CPU_* bits): SSE2 when present.
const AudioKernels& audio_kernels_for(uint32_t cpu_features);
// The table for this processor (lumo_cpu_features()), chosen on first use.
const AudioKernels& audio_kernel_table();

}  // namespace lumo::audio
