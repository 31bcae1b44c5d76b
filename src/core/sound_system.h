// The installed sound system: the operation that opens one output per played
// track, and the process-wide count of playing tracks.
#pragma once

#include <cstdint>

#include "core/sound_track.h"

namespace lumo {

// Caller holds the global sound lock.
SoundTrackOpen installed_track_open();
uint32_t& playing_track_count();

}  // namespace lumo
