// Sizes, pitches and the single allocation of the decoded planes.
#pragma once

#include <cstdint>

#include "lumo/lumo_base.h"

namespace lumo {

// Fills sizes, set count, pitches and the wanted marks (`allocated` = 1 for
// the planes that will get a buffer); buffers are left null. `width` and
// `height` are the file's own picture size.
void frame_buffers_describe(FrameBuffers* fb, bool second_generation, uint32_t width,
                            uint32_t height, uint32_t frame_count, bool alpha);

// Bytes the planes of a described FrameBuffers take, each piece padded by the
// pool rule.
uint64_t frame_buffers_bytes(const FrameBuffers& fb);

// Allocates every wanted plane of a described FrameBuffers in one zero-filled
// block and stores the buffer pointers. Returns the block (free it with
// lumo_free) or null, leaving the buffers null.
void* frame_buffers_allocate(FrameBuffers* fb);

}  // namespace lumo
