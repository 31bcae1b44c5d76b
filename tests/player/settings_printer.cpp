/*
 * Prints a PlayerSettings as one brace-enclosed line, so a failed gtest comparison of settings
 * shows every field. Boolean flags appear as letters (S, Q, J, R, C) only when set. The open and
 * copy flags are printed in hex.
 */
#include "settings_printer.h"

namespace lumo::player {

void PrintTo(const PlayerSettings& s, std::ostream* os) {
  *os << "{loop " << s.loop_count << ", parent " << s.parent_window << ", rate " << s.frame_rate
      << "/" << s.frame_rate_div << ", tracks";
  // Stops at kMaxTracks as well as track_count, so an oversized count never reads past track_list.
  // The raw count is still printed in parentheses.
  for (int i = 0; i < s.track_count && i < kMaxTracks; ++i)
    *os << " " << s.track_list[static_cast<size_t>(i)];
  *os << " (" << s.track_count << "), speed " << s.read_speed << ", buffer " << s.read_buffer_size
      << ", controls " << s.disabled_controls << ", style " << s.window_style
      << (s.always_on_top ? " top" : "") << ", sound " << s.sound_output << ", flags"
      << (s.show_summary ? " S" : "") << (s.show_statistics ? " Q" : "")
      << (s.pause_on_focus_loss ? " J" : "") << (s.black_background ? " R" : "")
      << (s.hide_cursor ? " C" : "") << ", stretch " << s.stretch_width.numerator << "/"
      << s.stretch_width.denominator << " x " << s.stretch_height.numerator << "/"
      << s.stretch_height.denominator << ", pos " << s.window_x << "," << s.window_y << ", display "
      << (s.display_mode_given ? "" : "(none) ") << s.display_width << "x" << s.display_height
      << " code " << s.display_depth_code << ", blit " << s.blit_style << std::hex << ", open 0x"
      << s.open_flags << ", copy 0x" << s.copy_flags << std::dec << ", profiler "
      << (s.profiler_enabled ? "'" + s.profiler_argument + "'" : "off") << "}";
}

}  // namespace lumo::player
