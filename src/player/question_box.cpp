// The one question the player asks (the version check): a Yes/No box.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "player/player_state.h"

namespace lumo::player {

// The question also goes to stderr. Escape maps to No and Return to Yes; a box that cannot be
// shown counts as No.
bool ask_yes_no(const char* title, const char* text) {
  std::fprintf(stderr, "%s: %s\n", title, text);
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
  };
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_INFORMATION;
  box.title = title;
  box.message = text;
  box.numbuttons = 2;
  box.buttons = buttons;
  int chosen = 0;
  return SDL_ShowMessageBox(&box, &chosen) == 0 && chosen == 1;
}

// Blocks only the calling thread for at least `ms` milliseconds.
void sleep_ms(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace lumo::player
