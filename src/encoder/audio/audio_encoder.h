// Sound track encoder: turns 16-bit PCM into the packets of one track, one
// packet per video frame.
//
// A block holds L samples per channel; the decoder delivers its first
// L - L/16 and joins its last L/16 to the next block with a crossfade. So
// consecutive blocks overlap by L/16 samples of the same sound, and the
// crossfade joins two codings of identical samples. A packet delivers any
// multiple of 8 sample frames: its last block may be cut short, and its held
// tail then carries the sound that follows the cut.
#pragma once

#include <cstdint>
#include <vector>

#include "encoder/common/wav_reader.h"

namespace lumo::enc::audio {

enum class AudioForm { kCommon, kVariant };

class AudioEncoder {
 public:
  // `quality` 1..100 sets the noise level the band quantizers aim at.
  AudioEncoder(const Sound* sound, AudioForm form, int quality = 60);

  // The packet delivering the next `frames` sample frames (a multiple of 8;
  // 0 gives an empty packet). Positions past the sound's end are silence.
  std::vector<uint8_t> next_packet(uint32_t frames);

  uint32_t track_format() const;
  uint32_t frame_length() const { return length_; }
  uint32_t samples_per_block() const { return length_ - length_ / 16; }

 private:
  void encode_block(uint64_t start, uint32_t delivered, std::vector<uint8_t>* out);
  double sample(uint32_t channel, int64_t pos) const;

  const Sound* sound_;
  AudioForm form_;
  uint32_t channels_;
  uint32_t length_;                    // L: samples per channel in a block
  uint32_t size_;                      // N: coefficients of one transform
  uint32_t transforms_;                // per block
  std::vector<uint32_t> band_starts_;  // coefficient index where each band starts, then N
  double noise_ratio_;                 // quantizer step relative to a band's RMS
  uint64_t position_ = 0;              // sample frames delivered so far
};

// Frame length L used by the decoder for a sample rate.
uint32_t audio_frame_length(uint32_t rate);

}  // namespace lumo::enc::audio
