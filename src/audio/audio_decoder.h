// Entry points of the audio decoder, called by the open (sizing and set-up)
// and the decode step (one block at a time).
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumo::audio {

struct AudioDecoder;

size_t audio_decoder_size(uint32_t rate, uint32_t channels, uint32_t variant);
// Places the decoder in `memory` (audio_decoder_size bytes, 16-byte aligned).
AudioDecoder* audio_decoder_init(void* memory, uint32_t rate, uint32_t channels, uint32_t variant);

// Decodes one block from [pos, end) into `output` (block_bytes of PCM) using
// `coefficients` (transform size x transform count floats; may be `output`).
// Returns the packet bytes consumed.
uint32_t audio_decode_block(AudioDecoder* d, const uint8_t* pos, const uint8_t* end, void* output,
                            float* coefficients);

// PCM bytes one block yields, and the bytes held back for the crossfade.
uint32_t audio_block_bytes(const AudioDecoder* d);
uint32_t audio_overlap_bytes(const AudioDecoder* d);

// The track starts again from its beginning: the next block is not joined
// to the tail of the last one decoded.
void audio_restart(AudioDecoder* d);

}  // namespace lumo::audio
