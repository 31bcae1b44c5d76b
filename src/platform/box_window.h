// The message box drawn by the player itself: a window of its own with the
// text in the line font and a row of buttons. It needs nothing but a display
// SDL can open and the font, unlike the system boxes SDL offers (a helper
// program, or X core fonts a bare X server lacks).
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <string>
#include <vector>

namespace lumo::platform {

struct BoxRequest {
  std::string title;
  std::string text;                  // lines end at '\n'; a tab moves to the next tab position
  std::vector<std::string> buttons;  // left to right
  int return_button = 0;             // chosen by Enter (the button that starts with the focus)
  int escape_button = 0;             // chosen by Escape or by closing the box
  SDL_Window* parent = nullptr;      // the box stays above it (may be null)
};

// Shows the box and waits until a button is chosen; returns its index, or -1
// when no box could be shown (no display, no font). Events for other windows
// that arrive meanwhile are put back on the queue afterwards.
int box_window_run(const BoxRequest& request);

// The text's lines as the box shows them.
std::vector<std::string> box_lines(const std::string& text);

// Where the text after the first tab of each line starts, in pixels: the
// same column for all lines of a box.
int box_tab_column(TTF_Font* font, const std::vector<std::string>& lines);

// Where each tab-separated piece of a line starts, in pixels, with the box's
// tab column.
std::vector<int> box_piece_starts(TTF_Font* font, const std::string& line, int first_tab);

}  // namespace lumo::platform
