// Encoded files played frame by frame through the playback core, which sets
// the decoder's flags from the version letter itself.
#include <gtest/gtest.h>

#include "gen1_test_support.h"
#include "play_file.h"

namespace lumo::enc::gen1::test {
namespace {

TEST(Gen1EncPlayback, OldAndNewStreamsPlayThroughTheCore) {
  const uint32_t w = 120, h = 88, n = 4;
  std::vector<TestPicture> pics;
  std::vector<Picture> views;
  // The fourth argument grows by 2 from one frame to the next, so every frame differs from the one
  // before it and has to be coded anew.
  for (uint32_t k = 0; k < n; ++k) pics.push_back(make_photo(w, h, 2, static_cast<int>(2 * k), 0));
  for (const TestPicture& p : pics) views.push_back(p.view());
  for (char version : {'f', 'h', 'i'}) {
    EncoderSettings settings;
    settings.version = version;
    // With an interval of 3 and four frames, the stream holds both key frames and inter frames, so
    // the core plays both kinds.
    settings.key_interval = 3;
    const auto frames =
        play(encode_gen1(w, h, views, settings), std::string("gen1_play_") + version + ".lum");
    // Stops here if the play returned fewer frames, for example none when the open failed, before
    // the loop indexes them.
    ASSERT_EQ(frames.size(), n) << version;
    // play returns the planes in the order the core shows them: for 'f' the second holds Cb and
    // the third Cr, for 'h' and 'i' the other way round.
    const bool swapped = version == 'f';
    for (uint32_t k = 0; k < n; ++k) {
      EXPECT_GE(psnr(frames[k][0], pics[k].y), 32.0) << version << " frame " << k;
      EXPECT_GE(psnr(frames[k][1], swapped ? pics[k].cb : pics[k].cr), 32.0)
          << version << " frame " << k;
      EXPECT_GE(psnr(frames[k][2], swapped ? pics[k].cr : pics[k].cb), 32.0)
          << version << " frame " << k;
    }
  }
}

}  // namespace
}  // namespace lumo::enc::gen1::test
