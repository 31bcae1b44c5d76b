// The user's sound level: read from the settings at the start, handed to
// each file's tracks, changed by keys and the wheel, and remembered.
#include "player/player_state.h"
#include "player/settings_store.h"
#include "player/handle_queries.h"

namespace lumo::player {

void load_volume(Player& p) {
  const SettingsFiles files = settings_files();
  p.volume =
      volume_from_settings(read_setting(files, kVolumeValue), read_setting(files, kMutedValue));
}

void apply_volume(Player& p, bool only_when_changed) {
  // Tracks open at full level: a file at the default needs nothing.
  if (!p.handle || (only_when_changed && p.volume == Volume{})) return;
  set_track_levels(p.handle, output_level(p.volume, p.s.sound_output));
}

void set_volume(Player& p, const Volume& v) {
  p.volume = v;
  apply_volume(p, false);
  const SettingsFiles files = settings_files();
  write_setting(files, kVolumeValue, volume_level_setting(v));
  write_setting(files, kMutedValue, volume_muted_setting(v));
  show_notice(p, volume_text(v));
}

}  // namespace lumo::player
