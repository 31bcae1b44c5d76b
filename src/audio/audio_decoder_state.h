// The audio decoder's state record and the constant tables of the packet
// format, shared by the decoder's files and its tests.
#pragma once

#include <cstdint>

#include "audio/audio_decoder.h"

namespace lumo::audio {

constexpr uint32_t kMaxBands = 25;
constexpr uint32_t kQuantizerCount = 96;

struct AudioKernels;

struct AudioDecoder {
  const AudioKernels* kernels;         // filled once at init from audio_kernel_table()
  int16_t* overlap_buffer;             // overlap_bytes of the previous block's PCM tail
  const float* tables;                 // trigonometric table (trig_table.h) of table_size
  uint32_t transform_size;             // N
  float scale;                         // 2 / sqrt(N)
  uint32_t block_bytes;                // PCM bytes per block: channels x L x 2
  uint32_t overlap_bytes;              // block_bytes / 16
  uint32_t crossfade_shift;            // log2 of the crossfade length in samples; 0: none
  uint32_t transform_count;            // channels for the variant form, else 1
  uint32_t first_block;                // 1 until the first block is decoded
  uint32_t band_count;                 // 0 .. kMaxBands
  uint32_t table_size;                 // 2048, or N when larger
  uint32_t variant;                    // bit 0: inverse DCT per channel
  uint32_t memory_size;                // bytes of the whole block
  uint32_t band_edges[kMaxBands + 1];  // in coefficient pairs
};

// Band edges in Hz.
extern const uint32_t kBandEdgesHz[kMaxBands];
// 10^(0.0664 i).
extern const float kQuantizers[kQuantizerCount];
// Long-run lengths in units of 8 coefficients.
extern const uint8_t kRunLengths[16];

// Samples per channel of one block for a sample rate.
uint32_t frame_length(uint32_t rate);

}  // namespace lumo::audio
