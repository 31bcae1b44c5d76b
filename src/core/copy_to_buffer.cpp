/*
 * Copies the current decoded picture into a caller's buffer after deciding, from the handle's
 * timing and skip state, whether to convert it at all. The decision and the conversion both run
 * under the global blit lock with the decoder busy count raised. The copy flags actually used are
 * recorded for the change-rectangle scaling.
 */
#include "core/copy_to_buffer.h"

#include <atomic>

#include "convert/convert.h"
#include "convert/copy_lateness.h"
#include "core/statistics.h"

namespace lumo {
namespace {

ConvertSource source_of(const HandleState* h) {
  ConvertSource s;
  s.buffers = h->decode.fb;
  s.width = h->file.file_width;
  s.height = h->file.file_height;
  s.working_flags = h->flags;
  s.second_generation = is_second_generation(h);
  s.change_map = h->decode.published_map;
  s.change_map_pitch = h->decode.map_row_length;
  s.frame_change = h->frame_change;
  return s;
}

}  // namespace

// Returns 0 when nothing can be copied (no buffer, no frame buffers or an empty area) or when the
// frame was converted in time. Returns 1 when the copy is skipped or the frame was late.
int copy_to_buffer(HandleState* h, uint8_t* dest, int32_t dest_pitch, uint32_t dest_height,
                   uint32_t src_width, uint32_t src_height, uint32_t flags) {
  if (!dest || !h->decode.fb) return 0;
  ConvertSource src = source_of(h);
  const CopyRect rect{src_width, src_height};
  uint32_t w = 0, rows = 0;
  scaled_copy_area(src, &rect, &w, &rows);
  if (w == 0 || rows == 0) return 0;
  if (h->timing.copy_decision == kCopySkipped) return 1;

  const uint32_t now = lumo_milliseconds();
  start_blit_timing(h, now);
  decoder_busy_add(h, 1);
  lumo_global_init();
  NamedLock* blit = &global_locks().blit;
  lumo_lock(blit);

  SkipState skip = load_skip_state(h);
  CopyTiming timing;
  timing.plays_sound = h->played_track_count > 0;
  timing.frame_rate_nonzero = h->frame_rate != 0;
  timing.paused = h->timing.paused != 0;
  timing.sound_playing = h->sound.sound_playing != 0;
  timing.no_skip = ((flags | h->flags) & COPY_NO_SKIP) != 0;
  timing.last_frame = h->frame_num == h->frame_count;
  int32_t late_ms = 0;
  // Lateness is measured only when the decision needs it; the timing base is set on first use.
  if (copy_needs_lateness(skip, timing)) {
    if (!h->timing.base_set) set_timing_base(h, now);
    late_ms = lateness(h, now);
  }
  const CopyDecision d = decide_copy(skip, timing, late_ms, h->timing.two_frame_ms);
  // The skip state is written back whether or not the frame is converted.
  store_skip_state(h, skip);
  if (!d.convert) {
    lumo_unlock(blit);
    decoder_busy_add(h, -1);
    return 1;
  }

  h->decode.copy_flags_used = convert_frame(src, dest, dest_pitch, dest_height, flags, &rect);
  h->decode.copied = 1;
  lumo_unlock(blit);
  decoder_busy_add(h, -1);
  return d.late ? 1 : 0;
}

}  // namespace lumo

extern "C" int lumo_copy_to_buffer(HLUMO h, void* dest, int32_t dest_pitch, uint32_t dest_height,
                                   uint32_t src_width, uint32_t src_height, CopyFlags flags) {
  if (!h) return 0;
  return lumo::copy_to_buffer(lumo::state_of(h), static_cast<uint8_t*>(dest), dest_pitch,
                              dest_height, src_width, src_height, flags);
}
