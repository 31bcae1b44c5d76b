// The output without a device: what a program takes with lumo_take_sound is
// the decoded sound, whole and in order, however small its pieces.
#include <gtest/gtest.h>

#include <vector>

#include "generated_file.h"
#include "lumo/lumo_sound.h"

namespace {

// Plays `image` through the capture, taking the sound after every frame in
// pieces of at most `piece` bytes.
std::vector<uint8_t> captured_sound(const std::vector<uint8_t>& image, uint32_t piece) {
  HLUMO h = lumo_open(reinterpret_cast<const char*>(image.data()), LUMO_OPEN_MEMORY);
  EXPECT_NE(h, nullptr) << lumo_last_error();
  std::vector<uint8_t> sound;
  if (!h) return sound;
  std::vector<uint8_t> buffer(piece);
  for (uint32_t f = 0; f < h->frame_count; ++f) {
    lumo_decode_frame(h);
    while (const uint32_t n = lumo_take_sound(h, 0, buffer.data(), piece)) {
      EXPECT_LE(n, piece);
      sound.insert(sound.end(), buffer.begin(), buffer.begin() + n);
    }
    lumo_advance_frame(h);
  }
  lumo_close(h);
  return sound;
}

class CaptureSound : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(lumo_set_sound_system(lumo_capture_sound), 1); }
  void TearDown() override { lumo_set_sound_system(nullptr); }
};

TEST_F(CaptureSound, SmallPiecesAcrossTheRingsEndGiveTheWholeSound) {
  // Three seconds through a one-second ring: the writer wraps twice.
  const std::vector<uint8_t> image = lumo::test::generated_file(3.0);
  const std::vector<uint8_t> whole = captured_sound(image, 1u << 20);
  const std::vector<uint8_t> pieces = captured_sound(image, 1001);
  // Nearly three seconds of 16-bit stereo (the decoder keeps a last block back).
  EXPECT_GT(whole.size(), 2.9 * lumo::test::kGenRate * 4);
  EXPECT_EQ(pieces, whole);
}

TEST_F(CaptureSound, FormatAndTakingAnswerOnlyForPlayedTracks) {
  const std::vector<uint8_t> image = lumo::test::generated_file(0.5);
  HLUMO h = lumo_open(reinterpret_cast<const char*>(image.data()), LUMO_OPEN_MEMORY);
  ASSERT_NE(h, nullptr) << lumo_last_error();
  uint32_t rate = 0, bits = 0, channels = 0;
  ASSERT_EQ(lumo_track_format(h, 0, &rate, &bits, &channels), 1);
  EXPECT_EQ(rate, lumo::test::kGenRate);
  EXPECT_EQ(bits, 16u);
  EXPECT_EQ(channels, 2u);
  uint8_t byte = 0;
  EXPECT_EQ(lumo_track_format(h, 1, &rate, &bits, &channels), 0);
  EXPECT_EQ(lumo_track_format(nullptr, 0, &rate, &bits, &channels), 0);
  EXPECT_EQ(lumo_take_sound(h, 1, &byte, 1), 0u);
  EXPECT_EQ(lumo_take_sound(nullptr, 0, &byte, 1), 0u);
  EXPECT_EQ(lumo_take_sound(h, 0, nullptr, 1), 0u);
  // No speaker matrix on this output.
  const float levels[2] = {1.0f, 0.0f};
  EXPECT_EQ(lumo_sound_speakers(h), 0u);
  EXPECT_EQ(lumo_set_track_speakers(h, 0, levels, 1, 0), 0);
  lumo_close(h);
}

}  // namespace
