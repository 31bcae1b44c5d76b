// Seeking through key frames, with and without sound.
#include <gtest/gtest.h>

#include <algorithm>

#include "fakes.h"

namespace lumo::test {
namespace {

// Each test builds its own in-memory file; TearDown closes any handle that was opened.
class SeekTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_fakes();
    install_fake_output();
  }
  void TearDown() override {
    if (h) lumo_close(h);
    uninstall_output();
  }
  // Frame i carries marker i, so decoded frames can be told apart; a frame is a key frame only if
  // its number is in keys. With sound, every frame gets one packet and the file one track.
  void open(int frame_count, std::vector<int> keys, bool with_sound = false) {
    ContainerLayout l;
    l.width = 32;
    l.height = 32;
    std::vector<FrameRecord> f;
    for (int i = 1; i <= frame_count; ++i) {
      FrameRecord r = video_frame(static_cast<uint8_t>(i),
                                  std::find(keys.begin(), keys.end(), i) != keys.end());
      if (with_sound) r.packets = {sound_packet(1920, 100)};
      f.push_back(r);
    }
    if (with_sound) l.tracks = {track(0)};
    // Kept as a member, so the bytes stay alive until TearDown closes the handle.
    image = make_file(l, f);
    h = lumo_open(reinterpret_cast<const char*>(image.data()), LUMO_OPEN_MEMORY);
    ASSERT_NE(h, nullptr);
  }
  // Returns the markers decoded since the last call and clears the record, so each check sees only
  // the latest step.
  std::vector<int> decoded() {
    std::vector<int> out;
    for (const auto& v : fakes().video) out.push_back(v.marker);
    fakes().video.clear();
    return out;
  }

  std::vector<uint8_t> image;
  HLUMO h = nullptr;
};

// Frame 8 maps back to key 5 and frame 12 to key 9; 99, past the last frame, still gives the last
// key frame, 9.
TEST_F(SeekTest, FindsTheKeyFrameAtOrBefore) {
  open(12, {1, 5, 9});
  EXPECT_EQ(lumo_find_key_frame(h, 5), 5u);
  EXPECT_EQ(lumo_find_key_frame(h, 8), 5u);
  EXPECT_EQ(lumo_find_key_frame(h, 12), 9u);
  EXPECT_EQ(lumo_find_key_frame(h, 99), 9u);
}

TEST_F(SeekTest, ForwardAndBackwardThroughKeyFrames) {
  open(12, {1, 5, 9});
  lumo_seek_frame(h, 7);  // from frame 1: start at key frame 5
  EXPECT_EQ(decoded(), (std::vector<int>{5, 6}));
  EXPECT_EQ(h->frame_num, 7u);
  lumo_decode_frame(h);
  EXPECT_EQ(decoded(), (std::vector<int>{7}));  // the target itself is decoded as a normal frame
  lumo_advance_frame(h);

  lumo_seek_frame(h, 3);  // backward: from key frame 1
  EXPECT_EQ(decoded(), (std::vector<int>{1, 2}));
  EXPECT_EQ(h->frame_num, 3u);

  // Key frame 9 is the frame just before 10, so it is the only frame decoded.
  lumo_seek_frame(h, 10);
  EXPECT_EQ(decoded(), (std::vector<int>{9}));
  lumo_decode_frame(h);
  decoded();
  lumo_seek_frame(h, 12);  // no key frame between: only frame 11 is decoded unseen
  EXPECT_EQ(decoded(), (std::vector<int>{11}));
  EXPECT_EQ(h->frame_num, 12u);
  EXPECT_EQ(state(h)->timing.frame_skipped, 1u);
}

// The target is the only key frame, so it is chosen without decoding anything first.
TEST_F(SeekTest, BackToTheOnlyKeyFrameSelectsItDirectly) {
  open(60, {1});
  for (int i = 1; i < 50; ++i) lumo_advance_frame(h);
  ASSERT_EQ(h->frame_num, 50u);
  lumo_seek_frame(h, 1);
  EXPECT_EQ(h->frame_num, 1u);
  EXPECT_TRUE(decoded().empty());
}

// Worked through: at 25 fps, one second before 30 is frame 5, so frames 5 to 29 give 25 sound
// blocks, while pictures start at key frame 28 and decode 28 and 29.
TEST_F(SeekTest, WithSoundDecodesTheSecondBeforeTheTargetForItsSound) {
  open(40, {1, 28}, true);
  ASSERT_EQ(h->played_track_count, 1u);
  fake_output().set_on_calls.clear();
  lumo_seek_frame(h, 30);  // 25 fps: sound from frame 5, pictures from key frame 28
  EXPECT_EQ(decoded(), (std::vector<int>{28, 29}));
  EXPECT_EQ(fakes().blocks_decoded, 25u);
  EXPECT_EQ(h->frame_num, 30u);
  // The output's on-switch is called first with 0, then with 1.
  EXPECT_EQ(fake_output().set_on_calls, (std::vector<int>{0, 1}));
  EXPECT_EQ(state(h)->decode.video_on.load(), 1u);
}

// While slot 0 holds a non-zero status, neither the seek nor the following advance moves the
// handle off frame 1.
TEST_F(SeekTest, RefusedWhileSlicesAreOutstanding) {
  open(12, {1, 5, 9});
  state(h)->decode.slice_status[0].store(0x300);
  lumo_seek_frame(h, 7);
  lumo_advance_frame(h);
  EXPECT_EQ(h->frame_num, 1u);
  // Cleared so that TearDown's close finds no slice outstanding.
  state(h)->decode.slice_status[0].store(0);
}

}  // namespace
}  // namespace lumo::test
