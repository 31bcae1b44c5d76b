// The window's events: keys, mouse, focus, painting and sizing, and the
// controls they drive (pause, step, seek, skip, stop).
#include "player/handle_queries.h"
#include "player/media_time.h"
#include "player/player_state.h"
#include "player/saver_system.h"
#include "player/settings_store.h"
#include "player/slider.h"
#include "player/web_page.h"

namespace lumo::player {
namespace {

constexpr int32_t kDisablePause = 1;
constexpr int32_t kDisableSkip = 2;
constexpr int32_t kDisableQuit = 4;
constexpr int32_t kSaverMovesToStop = 6;
constexpr int64_t kJumpMs = 5000;

void saver_exit(Player& p) {
  lumo_pause(p.handle, 1);
  if (p.command.screen_saver.mode == ScreenSaverMode::kFullScreen &&
      !lumo_check_saver_password(p.window)) {
    lumo_pause(p.handle, p.user_pause ? 1 : 0);
    return;
  }
  stop_playback(p);
}

// `ahead`: a target past a key frame further on is reached from that key
// frame, rather than by decoding every frame up to it.
void seek(Player& p, int64_t target, bool relative, bool ahead) {
  HLUMO h = p.handle;
  if (!h || p.closing_shown || (relative && p.shown_frame == 0)) return;
  p.resume_after_seek = false;
  p.user_pause = true;
  lumo_pause(h, 1);
  lumo_set_sound_on(h, 0);
  p.sound_off_by_seek = true;
  decode_finish(p);
  const int64_t decoded = h->last_frame_num;
  // Steps count from the frame on screen: the one decoded ahead is not seen yet.
  if (relative) target += p.shown_frame;
  target = target <= 0 ? 1 : std::min<int64_t>(target, h->frame_count);
  const uint32_t key = lumo_find_key_frame(h, static_cast<uint32_t>(target));
  if (target < decoded || (ahead && key > decoded)) lumo_seek_frame(h, key);
  p.step_target = static_cast<uint32_t>(target);
  // A frame decoded already is not decoded again: its reference would now
  // be itself.
  if (h->last_frame_num != h->frame_num) decode_start(p);
}

void button_down(Player& p, int32_t x, int32_t y, bool double_click = false) {
  if (p.full_screen_saver()) {
    saver_exit(p);
    return;
  }
  if (slider_shows(p)) {
    int32_t bx = 0, by = 0;
    client_to_buffer(x, y, p.video_x, p.video_y, static_cast<uint32_t>(p.video_width),
                     static_cast<uint32_t>(p.video_height), p.buffer->width, p.buffer->height, &bx,
                     &by);
    const uint32_t frame =
        slider_hit(bx, by, p.buffer->width, p.buffer->height, p.handle->frame_count);
    if (frame) {
      seek_to_frame(p, frame, false);
      return;
    }
  }
  // Each click of a double-click toggles the pause, so the pair leaves it as
  // it was.
  toggle_pause(p);
  if (double_click) toggle_full_screen(p);
}

// A jump of `ms` milliseconds of the file from the frame on screen, landing
// on a key frame; playback goes on after it unless the user had paused.
void jump_by_time(Player& p, int64_t ms) {
  HLUMO h = p.handle;
  if (!h || p.closing_shown || p.shown_frame == 0) return;
  uint32_t rate = 0, rate_div = 1;
  file_frame_rate(h, &rate, &rate_div);
  const int64_t delta = frames_in_ms(ms, rate, rate_div);
  if (delta == 0) return;
  const uint32_t target = jump_target(p.shown_frame, h->frame_count, delta,
                                      [h](uint32_t n) { return lumo_find_key_frame(h, n); });
  const bool playing = !p.user_pause;
  seek(p, target, false, true);
  p.resume_after_seek = playing;
}

void wheel(Player& p, const platform::Event& e) {
  if (p.screen_saver()) return;
  if (e.ctrl) {
    set_volume(p, volume_stepped(p.volume, e.wheel));
  } else if (!(p.s.disabled_controls & kDisablePause)) {
    jump_by_time(p, e.wheel > 0 ? kJumpMs : -kJumpMs);
  }
}

// The names of a drop play next, before the rest of the list: the file
// playing now ends as with ".".
void files_dropped(Player& p) {
  std::vector<std::string> names;
  names.swap(p.dropping);
  if (names.empty() || p.screen_saver() || p.closing_shown || !p.handle) return;
  p.dropped_names.insert(p.dropped_names.end(), names.begin(), names.end());
  p.list.insert(p.list.begin(), names.begin(), names.end());
  p.step_target = 0;
  p.resume_after_seek = false;
  if (p.user_pause) toggle_pause(p);
  p.finished = true;
}

void key_down(Player& p, const platform::Event& e) {
  if (p.full_screen_saver() || (p.s.disabled_controls & kDisablePause)) {
    button_down(p, e.x, e.y);
    return;
  }
  switch (e.key) {
    case platform::Key::kEnd:
      if (p.handle) seek_to_frame(p, p.handle->frame_count, false);
      break;
    case platform::Key::kHome:
      seek_to_frame(p, 1, false);
      break;
    case platform::Key::kLeft:
      if (p.step_target >= 3) {
        seek_to_frame(p, int64_t{p.step_target} - 1, false);
      } else {
        seek_to_frame(p, -1, true);
      }
      break;
    case platform::Key::kRight:
      if (p.step_target) {
        seek_to_frame(p, int64_t{p.step_target} + 1, false);
      } else {
        seek_to_frame(p, 1, true);
      }
      break;
    case platform::Key::kF:
    case platform::Key::kF11:
      toggle_full_screen(p);
      break;
    case platform::Key::kPageUp:
      jump_by_time(p, -kJumpMs);
      break;
    case platform::Key::kPageDown:
      jump_by_time(p, kJumpMs);
      break;
    default:
      break;
  }
}

void character(Player& p, char c) {
  const int32_t off = p.s.disabled_controls;
  if (c == '\r' && !(off & kDisablePause)) {
    lumo_pause(p.handle, 0);
  } else if (c == ' ' && !(off & kDisablePause)) {
    p.step_target = 0;
    toggle_pause(p);
  } else if (c == '\x1b' && !(off & kDisableQuit)) {
    stop_playback(p);
  } else if (c == '.' && !(off & kDisableSkip) && !p.closing_shown) {
    p.finished = true;
  } else if (p.full_screen_saver()) {
    return;  // the key that came with it ends the saver
  } else if (c == 'm' || c == 'M') {
    Volume v = p.volume;
    v.muted = !v.muted;
    set_volume(p, v);
  } else if (c == '9' || c == '0') {
    set_volume(p, volume_stepped(p.volume, c == '0' ? 1 : -1));
  }
}

void mouse_move(Player& p, int32_t x, int32_t y) {
  p.last_activity = lumo_milliseconds();
  if (p.last_activity == 0) p.last_activity = 1;
  p.pointer_x = x;
  p.pointer_y = y;
  // While frames come the next one brings the slider's times; while paused
  // they are shown at once.
  if (!p.full_screen_saver()) update_overlays(p, p.user_pause && p.step_target == 0);
  if (!p.full_screen_saver()) return;
  if (x == p.saver_mouse_x && y == p.saver_mouse_y) return;
  p.saver_mouse_x = x;
  p.saver_mouse_y = y;
  if (++p.saver_moves >= kSaverMovesToStop) {
    p.saver_moves = 0;
    saver_exit(p);
  }
}

}  // namespace

void stop_playback(Player& p) {
  p.step_target = 0;
  p.list.clear();
  p.pass_count = 1;
  p.stop = p.closing_shown ? StopRequest::kImmediate : StopRequest::kStop;
  // A stop while the last file's sound plays out keeps the summary of its end.
  if (!p.closing_shown && !p.summary_captured) capture_summary(p);
  lumo_pause(p.handle, 0);
}

void toggle_pause(Player& p) {
  p.resume_after_seek = false;
  if (p.sound_off_by_seek) {
    lumo_set_sound_on(p.handle, 1);
    p.sound_off_by_seek = false;
  }
  p.user_pause = !p.user_pause;
  if (!p.user_pause) lumo_pause(p.handle, 0);
}

void seek_to_frame(Player& p, int64_t target, bool relative) { seek(p, target, relative, false); }

void repaint(Player& p) {
  if (!p.window) return;
  int32_t cw = 0, ch = 0;
  platform::window_client_size(p.window, &cw, &ch);
  const int32_t x0 = p.video_x, y0 = p.video_y, x1 = p.video_x + p.video_width,
                y1 = p.video_y + p.video_height;
  // Black around the picture; the picture itself too when it must be redrawn whole.
  platform::window_fill_black(p.window, 0, p.statistics_height, x0, ch - p.statistics_height);
  platform::window_fill_black(p.window, x1, p.statistics_height, cw - x1, ch - p.statistics_height);
  platform::window_fill_black(p.window, x0, p.statistics_height, x1 - x0, y0 - p.statistics_height);
  platform::window_fill_black(p.window, x0, y1, x1 - x0, ch - y1);
  if (p.interlaced) platform::window_fill_black(p.window, x0, y0, x1 - x0, y1 - y0);
  p.force_copy = COPY_ALL;
  if (p.buffer && p.shown_frame != 0) present_buffer_blit(p.buffer, nullptr, 0);
}

void handle_event(Player& p, const platform::Event& e) {
  using platform::EventType;
  switch (e.type) {
    case EventType::kFocusGained:
      if (p.s.pause_on_focus_loss) lumo_pause(p.handle, p.user_pause ? 1 : 0);
      p.has_focus = true;
      break;
    case EventType::kFocusLost:
      if (p.s.pause_on_focus_loss) lumo_pause(p.handle, 1);
      p.has_focus = false;
      if (p.full_screen_saver()) saver_exit(p);
      break;
    case EventType::kExpose:
    case EventType::kRestored:
      repaint(p);
      frame_check(p);
      break;
    case EventType::kMoved:
      if (p.buffer) present_buffer_set_position(p.buffer, p.video_x, p.video_y);
      frame_check(p);
      break;
    case EventType::kResized:
      relayout_for_size(p, e.x, e.y);
      break;
    case EventType::kKeyDown:
      key_down(p, e);
      break;
    case EventType::kChar:
      character(p, e.character);
      break;
    case EventType::kButtonDown:
      button_down(p, e.x, e.y, e.clicks == 2 && e.button == platform::Button::kLeft);
      break;
    case EventType::kWheel:
      wheel(p, e);
      break;
    case EventType::kDropFile:
      if (!e.text.empty()) p.dropping.push_back(e.text);
      break;
    case EventType::kDropDone:
      files_dropped(p);
      break;
    case EventType::kButtonUp:
      if (p.closing_shown && e.button == platform::Button::kLeft) {
        open_web_page(closing_link(web_site(settings_files())));
      }
      break;
    case EventType::kMouseMove:
      mouse_move(p, e.x, e.y);
      break;
    case EventType::kTimer:
      frame_check(p);
      break;
    default:
      break;
  }
}

}  // namespace lumo::player
