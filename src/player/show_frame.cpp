// Showing the next frame: finish its decode, move on, start the next decode,
// convert the picture into the presentation buffer and blit what changed.
#include <vector>

#include "lumo/lumo_inspect.h"
#include "player/player_state.h"
#include "player/slider.h"
#include "player/statistics_line.h"

namespace lumo::player {
namespace {

constexpr uint32_t kMoreLoops = LUMO_OPEN_MORE_LOOPS;

bool more_than_one_play(int32_t loops) { return loops > 1 || loops <= 0; }

void draw_statistics(Player& p, const RealtimeStats& stats, uint32_t frame) {
  if (!p.s.show_statistics || !p.window) return;
  p.statistics_text = statistics_line(stats, frame);
  draw_statistics_text(p);
}

// A jump by time has reached its frame: play on, as a second pause toggle
// would.
void resume_after_jump(Player& p) {
  p.resume_after_seek = false;
  if (p.user_pause) toggle_pause(p);
}

void blit(Player& p, uint32_t copy_flags) {
  // The closing picture may sit inside a larger buffer: its rectangles would
  // miss the offset.
  if ((p.force_copy & COPY_ALL) || p.closing_shown) {
    present_buffer_blit(p.buffer, nullptr, 0);
    p.force_copy = 0;
    return;
  }
  const uint32_t count = lumo_get_rects(p.handle, copy_flags);
  if (count == 0) {
    // Nothing changed in the picture, but the statistics line did.
    if (p.s.show_statistics) present_buffer_blit(p.buffer, nullptr, 0);
    return;
  }
  const LumoRect* list = lumo_rect_list(p.handle);
  std::vector<PresentRect> rects(count);
  for (uint32_t i = 0; i < count; ++i)
    rects[i] = {list[i].x, list[i].y, list[i].width, list[i].height};
  present_buffer_blit(p.buffer, rects.data(), count);
}

void clear_slider_rows(PresentBuffer* b) {
  const uint32_t rows = std::min(kSliderRows + 1, b->height);
  present_buffer_clear(b->pixels + static_cast<ptrdiff_t>(b->height - rows) * b->pitch,
                       b->flags & PRESENT_FLAG_SURFACE_TYPE, b->pitch, b->width, rows);
}

}  // namespace

void decode_start(Player& p) {
  if (p.async_decoding) {
    lumo_decode_frame_async(p.handle);
  } else {
    lumo_decode_frame(p.handle);
  }
}

void decode_finish(Player& p) {
  if (p.async_decoding) lumo_wait_async(p.handle);
}

bool slider_shows(const Player& p) {
  if (!p.buffer || !p.handle) return false;
  SliderConditions c;
  c.frame_count = p.handle->frame_count;
  c.screen_saver = p.screen_saver();
  c.blit_style = p.buffer->style == 0 ? 2 : p.buffer->style;
  c.surface_type = p.buffer->flags & PRESENT_FLAG_SURFACE_TYPE;
  c.buffer_width = p.buffer->width;
  c.buffer_height = p.buffer->height;
  c.disabled = (p.s.disabled_controls & 8) != 0;
  c.mouse_recent = p.last_activity != 0 && lumo_milliseconds() - p.last_activity < kSliderRecentMs;
  c.user_pause = p.user_pause;
  return slider_visible(c);
}

void show_next_frame(Player& p) {
  HLUMO h = p.handle;
  decode_finish(p);

  bool advance = h->frame_num != h->frame_count || p.step_target != 0;
  if (!advance) {
    --p.loop_count;
    if (p.loop_count != 0) {
      advance = true;
    } else {
      p.finished = true;
      hold_last_frame(p);
    }
  }
  if (advance) {
    if (more_than_one_play(p.loop_count)) h->flags |= kMoreLoops;
    lumo_advance_frame(h);
  }

  p.paint_borders = false;
  const bool slider = slider_shows(p);
  const bool slider_drawn = slider || p.slider_was_visible;  // now or in the buffer still
  if (slider_drawn) p.force_copy = COPY_ALL;
  p.slider_was_visible = slider;

  RealtimeStats stats{};
  lumo_get_realtime(h, &stats);
  const uint32_t finished_frame = h->last_frame_num;
  const bool stepping = p.step_target != 0 && finished_frame < p.step_target;
  if (!stepping) p.step_target = 0;
  if (!stepping && p.resume_after_seek) resume_after_jump(p);

  if (!p.finished) decode_start(p);

  // The line goes out with the picture it describes, not with the next one.
  draw_statistics(p, stats, stepping || !p.buffer ? p.shown_frame : finished_frame);
  if (p.buffer) {
    const uint32_t copy_flags =
        (p.buffer->flags & PRESENT_FLAG_SURFACE_TYPE) | p.s.copy_flags | p.force_copy;
    if (stepping) {
      if (slider && present_buffer_lock(p.buffer)) {
        draw_slider(p.buffer->pixels, p.buffer->pitch, p.buffer->width, p.buffer->height,
                    finished_frame, h->frame_count, true);
        present_buffer_unlock(p.buffer);
        update_overlays(p, false);
        const uint32_t rows = std::min(kSliderRows, p.buffer->height);
        const PresentRect bottom{0, static_cast<int32_t>(p.buffer->height - rows),
                                 static_cast<int32_t>(p.buffer->width), static_cast<int32_t>(rows)};
        present_buffer_blit(p.buffer, &bottom, 1);
      }
    } else if (present_buffer_lock(p.buffer)) {
      const uint32_t type = p.buffer->flags & PRESENT_FLAG_SURFACE_TYPE;
      // An interlaced copy leaves every other row alone, and with it the
      // slider drawn there before.
      if (p.interlaced && slider_drawn) clear_slider_rows(p.buffer);
      uint8_t* dest = p.buffer->pixels + static_cast<ptrdiff_t>(p.copy_offset_y) * p.buffer->pitch +
                      p.copy_offset_x * surface_type_bytes(type);
      lumo_copy_to_buffer(h, dest, p.buffer->pitch, p.buffer->height - p.copy_offset_y, h->width,
                          h->height, copy_flags);
      p.shown_frame = finished_frame;
      if (slider) {
        draw_slider(p.buffer->pixels, p.buffer->pitch, p.buffer->width, p.buffer->height,
                    p.shown_frame, h->frame_count, false);
      }
      present_buffer_unlock(p.buffer);
      update_overlays(p, false);
      blit(p, copy_flags);
      lumo_timing_log("shown", finished_frame, 0);
      // The copy started the core's blit clock, which otherwise runs on to the
      // next frame test, through the loop's sleep and its events. Reading the
      // running figures stops it here: the blit share is the copy and the blit.
      RealtimeStats done{};
      lumo_get_realtime(h, &done);
    }
  }
  if (p.user_pause) lumo_pause(h, 1);
}

}  // namespace lumo::player
