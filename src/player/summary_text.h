// The playback summary shown at exit with /S.
#pragma once

#include <cstdint>
#include <string>

#include "lumo/lumo.h"

namespace lumo::player {

constexpr const char* kSummaryTitle = "Lumo Playback Summary";

// A duration in words: "0 milliseconds", "1 second", "1 minute 15 seconds",
// "2 hours 1 minute".
std::string duration_text(uint32_t ms);

struct SummaryDisplay {
  std::string style_name;  // the presentation buffer's blit style
  int32_t screen_width = 0, screen_height = 0;
  uint32_t screen_bits = 0;
};

std::string summary_text(const PlaybackSummary& s, const SummaryDisplay& display);

}  // namespace lumo::player
