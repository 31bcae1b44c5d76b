// Reading the coefficients of one transform from a block.
#pragma once

#include <cstdint>

#include "audio/audio_decoder_state.h"
#include "base/bit_reader.h"

namespace lumo::audio {

// Bytes of the words `r` has loaded since `start`.
inline uintptr_t loaded_bytes(const BitReader& r, const uint8_t* start) {
  return reinterpret_cast<uintptr_t>(r.next_word) - reinterpret_cast<uintptr_t>(start);
}

// Decodes transform_size coefficients into `a`, continuing `r`. `limit` is
// the byte offset from `start` of the first word that lies wholly at or past
// the packet end. Returns false when a read needed such a word; `a` then
// holds partial values the caller discards.
bool decode_coefficients(const AudioDecoder& d, BitReader& r, const uint8_t* start, uintptr_t limit,
                         float* a);

}  // namespace lumo::audio
