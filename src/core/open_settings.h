// Pending open settings: values the next lumo_open puts into its open record.
#pragma once

#include <cstdint>

#include "lumo/lumo.h"

namespace lumo {

constexpr uint32_t kMaxPendingTracks = 32;

struct PendingOpen {
  LumoOpenRecord record;
  int32_t tracks[kMaxPendingTracks];
};

// Copies the pending settings into `out` (its record points at its own track
// list) and resets all of them except the track list.
void take_pending_settings(PendingOpen* out);
// Resets the requested track list to the single identifier 0.
void reset_pending_tracks();

}  // namespace lumo
