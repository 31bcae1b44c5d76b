/*
 * Decides from the executable name and command text whether this run is a screen saver and in
 * which mode, then forces the settings that mode needs. Parsing reads only the first switch
 * outside quotes and its letter; apply_screen_saver then overrides what the user's switches set.
 */
#include "player/screen_saver.h"

#include <algorithm>

#include "player/command_text.h"

namespace lumo::player {

bool is_screen_saver_name(std::string_view name) {
  // A trailing quote is dropped before checking the last three letters.
  if (!name.empty() && name.back() == '"') name.remove_suffix(1);
  if (name.size() < 3) return false;
  const std::string_view tail = name.substr(name.size() - 3);
  return to_lower(tail[0]) == 's' && to_lower(tail[1]) == 'c' && to_lower(tail[2]) == 'r';
}

ScreenSaverRequest screen_saver_request(std::string_view line) {
  ScreenSaverRequest r;
  // The quiet full-screen mode is the default for no switch, a bare switch at the end, or an
  // unknown letter.
  r.mode = ScreenSaverMode::kFullScreenQuiet;
  bool quoted = false;
  size_t p = 0;
  // Quotes toggle a flag so "/" or "-" inside a quoted path is not taken as the switch.
  for (; p < line.size(); ++p) {
    if (line[p] == '"')
      quoted = !quoted;
    else if (!quoted && (line[p] == '/' || line[p] == '-'))
      break;
  }
  if (p + 1 >= line.size()) return r;
  switch (to_lower(line[p + 1])) {
    case 'c':
      r.mode = ScreenSaverMode::kConfigure;
      break;
    case 's':
      r.mode = ScreenSaverMode::kFullScreen;
      break;
    case 'p': {
      size_t q = p + 2;
      while (q < line.size() && is_blank(line[q])) ++q;
      if (q < line.size() && line[q] == ':') ++q;
      if (q < line.size() && line[q] == '"') ++q;
      // Digits saturate at 2^60 instead of overflowing; once past kLimit/10 the value jumps
      // straight to the limit.
      constexpr int64_t kLimit = int64_t{1} << 60;
      int64_t window = 0;
      for (; q < line.size() && is_digit(line[q]); ++q)
        window = window > kLimit / 10 ? kLimit : std::min(kLimit, window * 10 + (line[q] - '0'));
      r.preview_window = window;
      // A missing number leaves 0, which makes the preview invalid.
      r.mode = window != 0 ? ScreenSaverMode::kPreview : ScreenSaverMode::kInvalidPreview;
      break;
    }
    default:
      break;
  }
  return r;
}

void apply_screen_saver(const ScreenSaverRequest& request, PlayerSettings& s) {
  if (request.mode == ScreenSaverMode::kNone) return;
  // Every saver mode loops forever, has no frame and hides the cursor; the full-screen modes also
  // disable all four controls.
  s.loop_count = 0;
  s.black_background = true;
  s.window_style = 2;
  s.hide_cursor = true;
  s.blit_style = 2;
  if (request.mode == ScreenSaverMode::kFullScreen ||
      request.mode == ScreenSaverMode::kFullScreenQuiet) {
    s.always_on_top = true;
    s.disabled_controls = 15;
  }
  // A preview plays inside the given window with one default track and no display-mode change.
  if (request.mode == ScreenSaverMode::kPreview) {
    s.parent_window = request.preview_window;
    s.track_list.fill(0);
    s.track_count = 1;
    s.open_flags &= ~kOpenTrackList;
    s.display_mode_given = false;
    s.display_width = s.display_height = s.display_depth_code = 0;
  }
}

}  // namespace lumo::player
