// The outputs on a real SDL device: SDL's disk driver writes what the device
// plays to a file, which must hold silence, then the decoded sound in order.
#include <gtest/gtest.h>

#include <SDL.h>

#include "core/sound_system.h"
#include "play_support.h"
#include "sound/sdl/sdl_sound_systems.h"

namespace lumo::test {
namespace {

class SdlOutput : public testing::TestWithParam<int> {};

TEST_P(SdlOutput, DeviceReceivesSilenceThenTheDecodedSoundInOrder) {
  const Fixture f = stereo_fixture();
  if (f.image.empty()) GTEST_SKIP() << "no fixtures";
  const std::string path = disk_output("sound_z" + std::to_string(GetParam()) + ".raw");
  ASSERT_EQ(lumo_set_sound_system(sdl_sound_system(GetParam())), 1) << SDL_GetError();
  play(f.image);
  const std::vector<uint8_t> raw = read_file(path);
  std::vector<int16_t> got(raw.size() / 2);
  std::memcpy(got.data(), raw.data(), got.size() * 2);

  const size_t want_at = first_sound(f.pcm);
  const size_t got_at = first_sound(got);
  ASSERT_LT(want_at, f.pcm.size());
  ASSERT_LT(got_at, got.size()) << "the device played only silence";
  EXPECT_GE(got_at, want_at);
  EXPECT_EQ((got_at - want_at) % 2, 0u) << "left and right swapped";
  const size_t n = f.pcm.size() - want_at;
  ASSERT_GE(got.size() - got_at, n) << "the sound was cut short";
  size_t worse = 0;
  for (size_t k = 0; k < n; ++k) worse += std::abs(got[got_at + k] - f.pcm[want_at + k]) > 1;
  EXPECT_EQ(worse, 0u);
  // Nothing is played twice after it.
  size_t after = 0;
  for (size_t k = got_at + n; k < got.size(); ++k) after += got[k] != 0;
  EXPECT_EQ(after, 0u);
  RecordProperty("leading_silence_ms", static_cast<int>((got_at - want_at) / 2 * 1000 / 44100));
  lumo_set_sound_system(nullptr);
}

INSTANTIATE_TEST_SUITE_P(RingAndBlocks, SdlOutput, testing::Values(0, 1));

}  // namespace
}  // namespace lumo::test
