// The desktop's full-screen state: toggled by the user, taken at the start
// when the picture is to fill the screen; the picture is fitted to the
// window after every change.
#include "player/player_state.h"

namespace lumo::player {
namespace {

bool fills_screen(const PlayerSettings& s) {
  const Fraction full{-1, 1};
  return s.stretch_width == full && s.stretch_height == full;
}

// The picture as large as the window now is, centred.
void refit(Player& p) {
  int32_t width = 0, height = 0;
  platform::window_client_size(p.window, &width, &height);
  fit_picture_to_client(p, width, height);
}

}  // namespace

void toggle_full_screen(Player& p) {
  // A screen saver's window is the screen's or another program's already;
  // a display mode of the player's own is full screen throughout.
  if (!p.window || p.screen_saver() || (p.buffer && p.buffer->changed_display_mode)) return;
  if (!platform::window_set_full_screen(p.window, !platform::window_full_screen(p.window))) return;
  refit(p);
}

void enter_full_screen_when_asked(Player& p) {
  if (!p.window || p.screen_saver() || p.buffer->changed_display_mode) return;
  // A window full screen from the file before stays so.
  if (fills_screen(p.s) || platform::window_full_screen(p.window)) {
    if (platform::window_set_full_screen(p.window, true)) refit(p);
  }
}

}  // namespace lumo::player
