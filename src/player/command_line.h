// From the command text to everything the player needs to start: settings,
// file list, screen-saver mode and whether to show the help instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "player/player_settings.h"
#include "player/screen_saver.h"

namespace lumo::player {

struct CommandLineInput {
  std::string_view embedded;              // the embedded command line slot's text
  std::string_view process_command_line;  // as the process was started
  std::string_view
      executable_name;          // as started (a link's own name); decides the screen-saver mode
  std::string_view quick_play;  // saved switches that "/!" appends
  bool help_requested = false;  // the user asked for the help outright
};

struct CommandLine {
  PlayerSettings settings;
  std::string file_list;           // what the switches left, trimmed
  std::vector<std::string> files;  // the names in it
  ScreenSaverRequest screen_saver;
  // A switch is left over (unknown or given twice), the list is empty, or help
  // was requested. A screen saver's configure or invalid-preview mode ends the
  // player before this is looked at.
  bool show_help = false;
};

CommandLine parse_command_line(const CommandLineInput& input);

}  // namespace lumo::player
