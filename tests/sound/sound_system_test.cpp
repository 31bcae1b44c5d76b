// Choosing the sound system.
#include <gtest/gtest.h>

#include "core/named_lock.h"
#include "core/sound_system.h"

namespace lumo::test {
namespace {

int open_a(SoundTrack*, uint32_t, uint32_t, uint32_t, uint32_t, HLUMO) { return 1; }
int open_b(SoundTrack*, uint32_t, uint32_t, uint32_t, uint32_t, HLUMO) { return 1; }
SoundTrackOpen system_a(void*) { return open_a; }
SoundTrackOpen system_b(void*) { return open_b; }
SoundTrackOpen no_device(void*) { return nullptr; }

// The playing-track count is raised under the sound lock, so the core sees a track playing; the
// next call must then be refused and leave open_a installed.
TEST(SoundSystem, CannotBeReplacedWhileATrackPlays) {
  ASSERT_EQ(lumo_set_sound_system(system_a), 1);
  lumo_lock(&global_locks().sound);
  playing_track_count() += 1;
  lumo_unlock(&global_locks().sound);
  EXPECT_EQ(lumo_set_sound_system(system_b), 0);
  EXPECT_EQ(installed_track_open(), open_a);
  // Putting the count back to its old value under the same lock lets the replacement through.
  lumo_lock(&global_locks().sound);
  playing_track_count() -= 1;
  lumo_unlock(&global_locks().sound);
  EXPECT_EQ(lumo_set_sound_system(system_b), 1);
  EXPECT_EQ(installed_track_open(), open_b);
  // A system whose device is missing keeps the previous open operation.
  EXPECT_EQ(lumo_set_sound_system(no_device), 1);
  EXPECT_EQ(installed_track_open(), open_b);
  lumo_set_sound_system(nullptr);
}

}  // namespace
}  // namespace lumo::test
