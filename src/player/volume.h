// The sound level the user sets with keys and the wheel: a percentage kept in
// steps, a mute switch, how they are remembered and what each sound output
// is told.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lumo::player {

struct Volume {
  int32_t percent = 100;
  bool muted = false;
  bool operator==(const Volume&) const = default;
};

constexpr int32_t kVolumeStep = 5;

// `steps` steps up (positive) or down, within 0 to 100 %; a change of level
// ends a mute, so that the change is heard.
Volume volume_stepped(Volume v, int32_t steps);

// "Volume: 80%", or "Volume: 80% (muted)".
std::string volume_text(const Volume& v);

// The remembered values as written and read back: the level in percent and
// the mute as "1" or "0". Missing or unreadable values keep the defaults.
std::string volume_level_setting(const Volume& v);
std::string volume_muted_setting(const Volume& v);
Volume volume_from_settings(const std::optional<std::string>& level,
                            const std::optional<std::string>& muted);

// The level a played track's output takes for the volume: each sound output
// (the /Z number) has its own scale; muted is 0.
int32_t output_level(const Volume& v, int32_t sound_output);

}  // namespace lumo::player
