/*
 * Copies a handle's decoded planes, or its current frame's key mark, size and slice count, into
 * the caller's record; each call returns 0 on a null handle or record, else 1.
 */
#include "lumo/lumo_inspect.h"

#include "core/handle.h"

extern "C" int lumo_inspect_planes(HLUMO handle, FrameBuffers* out) {
  if (!handle || !out) return 0;
  const lumo::HandleState* h = lumo::state_of(handle);
  // Fails while no planes are allocated, leaving the record untouched.
  if (!h->decode.fb) return 0;
  *out = *h->decode.fb;
  return 1;
}

extern "C" int lumo_inspect_frame(HLUMO handle, LumoFrameInspection* out) {
  if (!handle || !out) return 0;
  const lumo::HandleState* h = lumo::state_of(handle);
  out->key_frame = h->frame.key_frame;
  out->frame_size = h->frame.frame_size;
  // A table with no slices reports 1, so the frame counts as one slice.
  out->slice_count = h->decode.slice_table.slice_count > 0 ? h->decode.slice_table.slice_count : 1;
  return 1;
}
