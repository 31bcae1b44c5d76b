// Float-to-PCM conversion and the crossfade between blocks.
//
// A sample is round-to-nearest-even of value x scale, saturated to 16 bits;
// a product outside the 32-bit range (or not a number) becomes -32768. The
// output may start at the same address as the input: every sample is read
// before the bytes it lands on are written.
#pragma once

#include <cstdint>

namespace lumo::audio {

// The scalar references and their SSE2 forms (audio_kernels.h holds them in
// its tables; the decoder calls them through its own).
// out[k] = sample(in[k]).
void pcm_from_floats_scalar(const float* in, float scale, uint32_t count, uint8_t* out);
// out[2k] = sample(ch0[k]), out[2k+1] = sample(ch1[k]); ch1 lies after ch0.
void pcm_interleave_two_scalar(const float* ch0, const float* ch1, float scale, uint32_t count,
                               uint8_t* out);
void pcm_from_floats_sse2(const float* in, float scale, uint32_t count, uint8_t* out);
void pcm_interleave_two_sse2(const float* ch0, const float* ch1, float scale, uint32_t count,
                             uint8_t* out);

// c[i] = (p[i] (n - i) + c[i] i) >> shift for i < n = 1 << shift, saturated.
void crossfade(const int16_t* previous_tail, uint8_t* block, uint32_t shift);

}  // namespace lumo::audio
