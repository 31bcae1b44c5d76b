// Colour conversion of the decoded planes into a caller's pixel buffer,
// independent of the playback handle. The copy operation of the core wraps it:
//   - nothing for a null handle, dest or frame buffers; scaled_copy_area(),
//     and result 0 when either size is 0; result 1 when this frame's copy
//     was already skipped;
//   - blit timer and busy mark; the global blit lock taken;
//   - decide_copy() (copy_lateness.h): a frame skipped now returns 1 with the
//     destination untouched;
//   - convert_frame() with the change map the last frame end published;
//     the returned flags kept for the changed rectangles; the lock released.
#pragma once

#include <cstdint>

#include "lumo/lumo_base.h"
#include "lumo/lumo_convert.h"

namespace lumo {

// Working-flag bits the copy takes over from the handle.
constexpr uint32_t kCopyFlagsFromHandle = 0x70030010u;

struct ConvertSource {
  const FrameBuffers* buffers = nullptr;  // the set shown is buffers->current_set
  uint32_t width = 0;                     // the file's own picture size (the decoded planes)
  uint32_t height = 0;
  // The handle's working flags: the copy takes kCopyFlagsFromHandle from them,
  // and bits 28-30 (the scaling mode) give the shown size.
  uint32_t working_flags = 0;
  bool second_generation = false;
  // First generation: the change map the decoder published for this frame
  // (one byte per 16 x 16 block, non-zero = changed), null when none, its row
  // length in bytes, and the frame's change figure (below 75 allows a partial
  // copy). The map must cover every block of the picture.
  const uint8_t* change_map = nullptr;
  uint32_t change_map_pitch = 0;
  uint32_t frame_change = 100;
};

// Part of the picture to copy, measured from the top-left corner in the shown
// size (the file's size doubled by the scaling mode of the working flags).
struct CopyRect {
  uint32_t width;
  uint32_t height;
};

// Width and height as the handle reports them: the file's size doubled by the
// scaling mode held in bits 28-30 of the working flags.
void shown_size(uint32_t working_flags, uint32_t width, uint32_t height, uint32_t* shown_width,
                uint32_t* shown_height);

// Size of the area to copy in the decoded planes: the rectangle (null = the
// whole picture) scaled from the shown size and clamped to the file's size.
// Either is 0 when there is nothing to copy.
void scaled_copy_area(const ConvertSource& src, const CopyRect* rect, uint32_t* w, uint32_t* h);

// The flags a copy converts with: the caller's flags with the handle's colour,
// grey-scale, chroma-swap and mode bits added; COPY_SHOW_ALPHA dropped when
// there is no alpha plane.
uint32_t effective_copy_flags(uint32_t flags, uint32_t working_flags, bool has_alpha);

// Whether the current buffer set has an alpha plane to show.
bool has_alpha_plane(const FrameBuffers& fb);

// Converts the current picture into dest: everything of the copy except the
// lateness decision and the locking. `dest` is the first byte of the top row
// as the surface lays it out; a negative pitch means a bottom-up buffer of
// `dest_height` rows. A null rect copies the whole picture. Rows are never
// written at or beyond `dest_height`. Returns the flags used (to be kept for
// the changed rectangles); writes nothing when no converter accepts them.
uint32_t convert_frame(const ConvertSource& src, uint8_t* dest, int32_t pitch, uint32_t dest_height,
                       uint32_t flags, const CopyRect* rect);

}  // namespace lumo
