// The message loop, the frame check that decides whether to show the next
// frame, and the end of each file.
#include "player/player_state.h"
#include "player/sleep_rule.h"

namespace lumo::player {
namespace {

constexpr uint32_t kPreviewDelayMs = 500;

void sleep_off_balance(Player& p) {
  LoopState state;
  state.stepping = p.step_target != 0;
  state.user_pause = p.user_pause;
  state.has_focus = p.has_focus;
  state.pause_on_focus_loss = p.s.pause_on_focus_loss;
  p.balance += loop_turn_increment(state);
  const int32_t ms = sleep_for(p.balance);
  if (ms <= 0) return;
  const uint32_t before = lumo_milliseconds();
  sleep_ms(static_cast<uint32_t>(ms));
  p.balance = balance_after_sleep(p.balance, lumo_milliseconds() - before);
}

// The current file is done: the next name, the next pass or the closing
// picture.
void end_file(Player& p) {
  p.finished = false;
  p.last_frame_held = false;
  p.stop = StopRequest::kNone;
  lumo_pause(p.handle, 1);
  if (p.list.empty()) {
    --p.pass_count;
    if (p.pass_count == 0) {
      show_closing_picture(p);
      return;
    }
    p.list = p.whole_list;
  }
  lumo_close(p.handle);
  p.handle = nullptr;
  p.spare = p.buffer;
  p.buffer = nullptr;
  p.loop_count = 1;
  // A full-screen window's place is not where the next window goes.
  if (!p.s.black_background && p.window && !platform::window_full_screen(p.window)) {
    platform::window_position(p.window, &p.s.window_x, &p.s.window_y);
  }
  p.file_name = p.list.front();
  p.list.erase(p.list.begin());
  p.next_file = true;
}

}  // namespace

void destroy_window(Player& p) {
  if (!p.window) return;
  platform::window_destroy(p.window);
  p.window = nullptr;
  platform::post_quit();
}

void frame_check(Player& p) {
  if (p.next_file || !p.handle) return;
  const bool wait = lumo_frame_due(p.handle) != 0;
  if ((wait && p.step_target == 0 && p.stop != StopRequest::kStop) || !p.window) {
    ++p.balance;
    return;
  }
  // The core reports a broken file as due for ever.
  if (p.handle->read_error && !p.finished && p.stop == StopRequest::kNone)
    end_file_on_read_error(p);
  if (!p.finished && p.stop != StopRequest::kStop) {
    // A one-frame file (the closing picture is one) is never decoded again,
    // so the core finds its frame due at once on every turn.
    if (p.closing_shown || p.handle->frame_count == 1) p.balance += 100;
    show_next_frame(p);
    // The last frame's period may be over already when it is shown late.
    if (!p.finished) return;
  }
  if (p.finished && p.stop == StopRequest::kNone && last_frame_showing(p)) {
    ++p.balance;
    return;
  }
  // The playback ends with the last frame's period, not with the sound still
  // playing out after it: the summary is taken before the tail.
  if (p.finished && !p.tail_draining && p.list.empty() && p.pass_count == 1) capture_summary(p);
  // A file that ended by itself plays its sound out first; a stop cuts it.
  if (p.finished && p.stop == StopRequest::kNone && sound_tail_playing(p)) {
    ++p.balance;
    return;
  }
  end_file(p);
}

void message_loop(Player& p) {
  while (!p.quit) {
    p.window_moving = false;
    if (p.next_file) return;
    platform::Event e;
    if (platform::poll_event(&e)) {
      if (e.type == platform::EventType::kQuit) {
        shut_down(p);
        return;
      }
      handle_event(p, e);
      continue;
    }
    const bool previewing = p.command.screen_saver.mode == ScreenSaverMode::kPreview &&
                            lumo_milliseconds() - p.preview_start < kPreviewDelayMs;
    if (!previewing) {
      frame_check(p);
      end_expired_notice(p);
      sleep_off_balance(p);
    }
    if (p.closing_shown && (static_cast<int32_t>(lumo_milliseconds() - p.closing_deadline) >= 0 ||
                            !p.handle || p.stop == StopRequest::kImmediate)) {
      destroy_window(p);
    }
  }
}

}  // namespace lumo::player
