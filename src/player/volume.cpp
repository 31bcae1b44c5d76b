/*
 * Turns the user's volume into stored text, display text and output levels: a percentage held to
 * 0-100 in steps and a mute flag, scaled for each sound output.
 */
#include "player/volume.h"

#include <algorithm>
#include <cstdlib>

namespace lumo::player {
namespace {

// Full level of each output: the looping-buffer and voice outputs play at
// full gain at 32767, the block output at 65535.
int32_t full_level(int32_t sound_output) { return sound_output == 1 ? 65535 : 32767; }

}  // namespace

Volume volume_stepped(Volume v, int32_t steps) {
  // Wide arithmetic keeps large step counts from overflowing: 80 plus 5 steps of 5 is 105, clamped
  // to 100.
  const int64_t wanted = int64_t{v.percent} + int64_t{steps} * kVolumeStep;
  v.percent = static_cast<int32_t>(std::clamp<int64_t>(wanted, 0, 100));
  v.muted = false;
  return v;
}

std::string volume_text(const Volume& v) {
  return "Volume: " + std::to_string(v.percent) + "%" + (v.muted ? " (muted)" : "");
}

std::string volume_level_setting(const Volume& v) { return std::to_string(v.percent); }

std::string volume_muted_setting(const Volume& v) { return v.muted ? "1" : "0"; }

Volume volume_from_settings(const std::optional<std::string>& level,
                            const std::optional<std::string>& muted) {
  Volume v;
  if (level && !level->empty()) {
    char* end = nullptr;
    const long percent = std::strtol(level->c_str(), &end, 10);
    // end at the terminator means the whole text was a number; "80x" or "150" keep the default
    // 100.
    if (*end == 0 && percent >= 0 && percent <= 100) v.percent = static_cast<int32_t>(percent);
  }
  v.muted = muted && *muted == "1";
  return v;
}

int32_t output_level(const Volume& v, int32_t sound_output) {
  if (v.muted) return 0;
  // 80 % on output 1 gives 65535 * 80 / 100 = 52428; on any other output it gives 26213.
  return static_cast<int32_t>(int64_t{full_level(sound_output)} * v.percent / 100);
}

}  // namespace lumo::player
