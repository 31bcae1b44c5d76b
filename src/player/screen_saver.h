// Screen-saver runs: chosen by the executable's name, the mode by the first
// switch of the process command line.
#pragma once

#include <cstdint>
#include <string_view>

#include "player/player_settings.h"

namespace lumo::player {

enum class ScreenSaverMode {
  kNone,             // not a screen saver
  kConfigure,        // "c": show kNoSettingsMessage and exit
  kFullScreen,       // "s": full screen; the system is told a saver runs
  kFullScreenQuiet,  // no switch or another letter: as "s" without telling the system
  kPreview,          // "p" and a window number: inside that window
  kInvalidPreview,   // "p" without a number, or 0: exit
};

constexpr const char* kNoSettingsMessage = "There are no settings for this screensaver.";
constexpr const char* kNoSettingsTitle = "Lumo Video Player";

struct ScreenSaverRequest {
  ScreenSaverMode mode = ScreenSaverMode::kNone;
  int64_t preview_window = 0;
};

// The executable's file name ends in "scr", case-insensitively; a trailing
// double quote is ignored.
bool is_screen_saver_name(std::string_view executable_name);

// The first "/" or "-" outside double quotes and the letter behind it. The
// preview's window number may follow "p" after blanks, a colon or an opening
// double quote.
ScreenSaverRequest screen_saver_request(std::string_view process_command_line);

// What a screen-saver run enforces whatever the switches say.
void apply_screen_saver(const ScreenSaverRequest& request, PlayerSettings& settings);

}  // namespace lumo::player
