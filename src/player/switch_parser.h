// Takes the switches out of the command text and fills the player settings.
#pragma once

#include <string>
#include <string_view>

#include "player/player_settings.h"

namespace lumo::player {

// At most this many characters of the saved quick-play switches are used.
constexpr size_t kQuickPlayLimit = 256;

// Consumes every switch it recognises from `text`, in the fixed table order;
// what remains is the file list, plus any switch that was unknown or given
// twice. `quick_play` is the saved switch text that "/!" appends.
PlayerSettings parse_switches(std::string& text, std::string_view quick_play);

}  // namespace lumo::player
