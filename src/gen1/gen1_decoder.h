// Entry points of the first-generation video decoder, called by the playback
// core's decode step and open.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lumo/lumo_base.h"

namespace lumo::gen1 {

// Decode flags the core passes.
constexpr uint32_t kDecodeOldBitstream = 0x8000;
constexpr uint32_t kDecodeSkipLuma = 0x200;
constexpr uint32_t kDecodeSkipChroma = 0x20000;
constexpr uint32_t kDecodeAlpha = 0x100000;

struct Gen1DecoderState;

// Bytes of decoder state for a picture `width` pixels wide; the open places
// the state in memory of that size and initialises it.
size_t gen1_state_size(uint32_t width);
Gen1DecoderState* gen1_state_init(void* memory, uint32_t width);

// Decodes the planes the flags ask for from [payload, frame_end) into the
// set of `fb` that is not current, marking `change_map` (may be null; rows of
// `map_row_length` bytes). Returns the change measure 0..100. Reentrant: two
// calls for disjoint planes of one frame may run at once on one state.
uint32_t gen1_decode_frame(FrameBuffers* fb, uint8_t* change_map, uint32_t map_row_length,
                           const uint8_t* payload, uint32_t keyframe, const uint8_t* frame_end,
                           Gen1DecoderState* state, uint32_t decode_flags, uint32_t type_flags);

}  // namespace lumo::gen1
