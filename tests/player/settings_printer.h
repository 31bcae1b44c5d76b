// Readable failure messages for the player settings.
#pragma once

#include <ostream>

#include "player/player_settings.h"

namespace lumo::player {
void PrintTo(const PlayerSettings& s, std::ostream* os);
}
