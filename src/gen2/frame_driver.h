// The frame driver behind expand_frame. It can also report where each
// decoded slice's stream ends, which is what an encoder stores as the next
// slice's offset (tests build valid multi-slice records with it).
#pragma once

#include <cstdint>

#include "gen2/gen2_decoder.h"

namespace lumo::gen2 {

// expand_frame without the GPU object; when `slice_ends` is given, entry s
// receives the byte offset (from `record`) where the word-aligned stream
// stands after slice s, for every slice of the call that has rows.
void decode_slice_range(FrameBuffers* fb, const uint8_t* record, uint32_t has_alpha,
                        uint32_t keyframe, const uint8_t* record_end, const SliceTable* slices,
                        uint32_t selector, uint8_t* seam_records, uint64_t* slice_ends);

}  // namespace lumo::gen2
