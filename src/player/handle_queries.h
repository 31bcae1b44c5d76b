// What the player asks of a handle beyond its public fields: the tracks'
// sound levels and the file's own frame rate.
#pragma once

#include <cstdint>

#include "lumo/lumo.h"

namespace lumo::player {

// Sets each played track's output to `level` (the output's own scale, see
// output_level); false when the handle plays no track that takes a level.
bool set_track_levels(HLUMO h, int32_t level);

// The rate the file was made at (whatever rate it plays at): what its times
// are counted in.
void file_frame_rate(HLUMO h, uint32_t* rate, uint32_t* rate_div);

}  // namespace lumo::player
