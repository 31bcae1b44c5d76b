/*
 * Chooses the size a picture is shown at, axis by axis. A size is accepted only when the stretch
 * it needs lies within the buffer's abilities. The stretch flag is then recomputed from the
 * resulting target.
 */
#include "platform/present_buffer.h"

namespace lumo {

bool take_target_size(PresentBuffer* b, uint32_t tw, uint32_t th, bool overlay) {
  // A zero request takes the screen size; a non-positive screen size leaves it zero, and that axis
  // is rejected. A rejected axis keeps its previous target.
  if (tw == 0) tw = uint32_t(b->screen_width > 0 ? b->screen_width : 0);
  if (th == 0) th = uint32_t(b->screen_height > 0 ? b->screen_height : 0);
  int accepted = 0;
  if (tw != 0 && stretch_within(stretch_need(b->width, tw, true), b->abilities)) {
    b->target_width = tw;
    ++accepted;
  }
  if (th != 0 && stretch_within(stretch_need(b->height, th, false), b->abilities)) {
    b->target_height = th;
    ++accepted;
  }
  b->flags &= ~PRESENT_FLAG_STRETCHES;
  // An overlay never marks the blit as stretching, even when its target differs from the picture
  // size.
  if ((b->target_width != b->width || b->target_height != b->height) && !overlay)
    b->flags |= PRESENT_FLAG_STRETCHES;
  return accepted == 2;
}

}  // namespace lumo
