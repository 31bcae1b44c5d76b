// Encoded files played frame by frame through the playback core, which sets
// the decoder's flags from the version letter itself.
#include <gtest/gtest.h>

#include <cstdio>

#include "../support/test_support.h"
#include "core/handle.h"
#include "gen1enc/closing_art.h"
#include "gen1enc/closing_picture.h"
#include "gen1enc_test_support.h"
#include "lumo/lumo.h"

namespace lumo::gen1enc::test {
namespace {

// Plays the file and returns per frame the planes the core shows (Y,
// second, third), cropped to the picture.
std::vector<std::array<std::vector<uint8_t>, 3>> play(const std::vector<uint8_t>& file, const std::string& name) {
  // The file goes to a temporary path because lumo_open takes a path, not a buffer; it is removed
  // again before returning.
  const std::string path = lumo::test::temp_path(name);
  lumo::test::write_file(path, file);
  std::vector<std::array<std::vector<uint8_t>, 3>> out;
  HLUMO handle = lumo_open(path.c_str(), 0);
  EXPECT_NE(handle, nullptr) << lumo_last_error();
  // On a failed open the list stays empty, so the caller's ASSERT on the frame count fails instead
  // of reading through a null handle.
  if (!handle) return out;
  for (uint32_t f = 0; f < handle->frame_count; ++f) {
    // Each frame is decoded and then advanced, and only after that are the planes of
    // fb->current_set copied, so the copy is the set that is read as the shown picture.
    lumo_decode_frame(handle);
    EXPECT_EQ(handle->read_error, 0u);
    lumo_advance_frame(handle);
    const FrameBuffers* fb = state_of(handle)->fb;
    std::array<std::vector<uint8_t>, 3> planes;
    for (int p = 0; p < 3; ++p) {
      // Chroma sizes round up: a width of 120 gives 60, while an odd 121 would give 61. Each row
      // copies only w bytes, leaving out the pitch beyond the picture.
      const uint32_t w = p ? (handle->width + 1) / 2 : handle->width;
      const uint32_t h = p ? (handle->height + 1) / 2 : handle->height;
      const LumoPlane& pl = fb->planes[fb->current_set][p];
      for (uint32_t y = 0; y < h; ++y) planes[p].insert(planes[p].end(), pl.buffer + y * pl.pitch, pl.buffer + y * pl.pitch + w);
    }
    out.push_back(std::move(planes));
  }
  lumo_close(handle);
  std::remove(path.c_str());
  return out;
}

TEST(Gen1EncPlayback, OldAndNewStreamsPlayThroughTheCore) {
  const uint32_t w = 120, h = 88, n = 4;
  std::vector<TestPicture> pics;
  std::vector<Picture> views;
  for (uint32_t k = 0; k < n; ++k) pics.push_back(make_photo(w, h, 2, static_cast<int>(2 * k), 0));
  for (const TestPicture& p : pics) views.push_back(p.view());
  for (char version : {'f', 'h', 'i'}) {
    EncoderSettings settings;
    settings.version = version;
    settings.key_interval = 3;
    const auto frames = play(encode_gen1(w, h, views, settings), std::string("gen1enc_play_") + version + ".lum");
    ASSERT_EQ(frames.size(), n) << version;
    // For version 'f' the second and third shown planes are compared against cb and cr in swapped
    // order; 'h' and 'i' keep cr then cb.
    const bool swapped = version == 'f';
    for (uint32_t k = 0; k < n; ++k) {
      EXPECT_GE(psnr(frames[k][0], pics[k].y), 32.0) << version << " frame " << k;
      EXPECT_GE(psnr(frames[k][1], swapped ? pics[k].cb : pics[k].cr), 32.0) << version << " frame " << k;
      EXPECT_GE(psnr(frames[k][2], swapped ? pics[k].cr : pics[k].cb), 32.0) << version << " frame " << k;
    }
  }
}

TEST(Gen1EncPlayback, ClosingPicturePlays) {
  // The embedded closing file must hold exactly one frame, and each plane must reach 32 dB against
  // the drawn art.
  const std::vector<uint8_t> file(closing_picture_data(), closing_picture_data() + closing_picture_size());
  const auto frames = play(file, "gen1enc_closing.lum");
  ASSERT_EQ(frames.size(), 1u);
  const ClosingArt art = draw_closing_art();
  EXPECT_GE(psnr(frames[0][0], art.y), 32.0);
  EXPECT_GE(psnr(frames[0][1], art.cr), 32.0);
  EXPECT_GE(psnr(frames[0][2], art.cb), 32.0);
}

}  // namespace
}  // namespace lumo::gen1enc::test
