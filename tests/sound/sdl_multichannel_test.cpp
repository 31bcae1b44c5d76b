// Two files side by side on the multichannel device, and no device at all.
// Apart from the other outputs' tests: the multichannel device lives as long
// as the process, so SDL's audio is shut down to have the disk driver's file
// written out.
#include <gtest/gtest.h>

#include <SDL.h>

#include "core/sound_system.h"
#include "play_support.h"
#include "sound/sdl/sdl_sound_systems.h"
#include "sound/speakers.h"

namespace lumo::test {
namespace {

// The second file's channels are routed to speakers 2 and 3.
TEST(SdlMultichannel, TracksLandOnTheirSpeakers) {
  const Fixture f = stereo_fixture();
  if (f.image.empty()) GTEST_SKIP() << "no fixtures";
  const std::string path = disk_output("sound_z2.raw");
  ASSERT_EQ(lumo_set_sound_system(sdl_sound_system(2)), 1) << SDL_GetError();
  HLUMO second = lumo_open(reinterpret_cast<const char*>(f.image.data()), LUMO_OPEN_MEMORY);
  ASSERT_NE(second, nullptr);
  const uint32_t speakers = sound_output_speakers(second);
  if (speakers < 4) {
    lumo_close(second);
    GTEST_SKIP() << "the device has " << speakers << " channels";
  }
  const float levels[8] = {0, 0, 0, 0, 1, 0, 0, 1};
  ASSERT_EQ(sound_set_speakers(second, 0, levels, 4, 0), 1);
  play(f.image, &second, 1);
  lumo_close(second);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  lumo_set_sound_system(nullptr);

  const std::vector<uint8_t> raw = read_file(path);
  std::vector<float> got(raw.size() / 4);
  std::memcpy(got.data(), raw.data(), got.size() * 4);
  const size_t frames = got.size() / speakers;
  std::vector<double> energy(speakers, 0.0);
  for (size_t i = 0; i < frames; ++i)
    for (uint32_t k = 0; k < speakers; ++k)
      energy[k] += double{got[i * speakers + k]} * got[i * speakers + k];
  double left = 0, right = 0;
  for (size_t i = 0; i + 1 < f.pcm.size(); i += 2) {
    left += (f.pcm[i] / 32768.0) * (f.pcm[i] / 32768.0);
    right += (f.pcm[i + 1] / 32768.0) * (f.pcm[i + 1] / 32768.0);
  }
  // Each file's left and right, resampled to the device rate, on its own pair.
  const double scale = 48000.0 / 44100.0;
  for (uint32_t k : {0u, 2u}) EXPECT_NEAR(energy[k], left * scale, left * scale * 0.1) << k;
  for (uint32_t k : {1u, 3u}) EXPECT_NEAR(energy[k], right * scale, right * scale * 0.1) << k;
  for (uint32_t k = 4; k < speakers; ++k) EXPECT_EQ(energy[k], 0.0) << k;
}

// Without a sound device the file still opens and plays, silently.
TEST(SdlNoDevice, TakesSoundAwayAndNothingElse) {
  const Fixture f = stereo_fixture();
  if (f.image.empty()) GTEST_SKIP() << "no fixtures";
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  lumo_set_sound_system(nullptr);
  EXPECT_EQ(lumo_set_sound_system(sdl_sound_system(0)),
            0);  // the ring output proves its device first
  ASSERT_EQ(lumo_set_sound_system(sdl_sound_system(1)), 1);  // the block output finds out per track
  HLUMO h = lumo_open(reinterpret_cast<const char*>(f.image.data()), LUMO_OPEN_MEMORY);
  ASSERT_NE(h, nullptr) << lumo_last_error();
  EXPECT_EQ(h->played_track_count, 0u);
  for (uint32_t k = 0; k < h->frame_count; ++k) {
    lumo_decode_frame(h);
    lumo_advance_frame(h);
  }
  EXPECT_EQ(h->last_frame_num, h->frame_count);
  lumo_close(h);
  lumo_set_sound_system(nullptr);
}

}  // namespace
}  // namespace lumo::test
