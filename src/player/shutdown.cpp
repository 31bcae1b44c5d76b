// The end: the summary, closing the handle and the buffer.
#include "player/player_state.h"
#include "player/saver_system.h"
#include "player/summary_text.h"

namespace lumo::player {

// shut_down shows the summary only after this has run on an open handle.
void capture_summary(Player& p) {
  if (!p.handle) return;
  lumo_get_summary(p.handle, &p.summary);
  p.summary_captured = true;
}

void end_saver_notice(Player& p) {
  if (!p.saver_notice_given) return;
  tell_saver_running(false);
  p.saver_notice_given = false;
}

void shut_down(Player& p) {
  p.quit = true;
  end_saver_notice(p);
  std::string text;
  // The summary text is built before the buffer closes, because it reads the buffer's style name
  // and screen size.
  if (p.s.show_summary && p.summary_captured && p.summary.frames_played >= 1) {
    SummaryDisplay display;
    display.style_name = p.buffer ? present_buffer_style_name(p.buffer) : "";
    if (p.buffer) {
      display.screen_width = p.buffer->screen_width;
      display.screen_height = p.buffer->screen_height;
      display.screen_bits = p.buffer->display_bits;
    }
    text = summary_text(p.summary, display);
  }
  // Waits for any pending asynchronous decode before the handle is closed under it.
  if (p.handle) decode_finish(p);
  lumo_close(p.handle);
  p.handle = nullptr;
  present_buffer_close(p.buffer);
  p.buffer = nullptr;
  present_buffer_close(p.spare);
  p.spare = nullptr;
  // The box comes up only after the handle and both buffers are closed.
  if (!text.empty()) {
    // The box puts the text on stdout too, for scripts.
    sleep_ms(10);
    platform::show_message_box(kSummaryTitle, text.c_str(), platform::BoxKind::kInformation);
  }
  // A failed file makes the exit code 1, even after a summary.
  p.exit_code = p.file_failed ? 1 : 0;
}

}  // namespace lumo::player
