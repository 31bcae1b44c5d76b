// The closing picture compiled into the program: a one-frame file of the
// drawn picture at 10 frames per second, within the quality bound.
#include <gtest/gtest.h>

#include <cstdio>

#include "player/closing_picture/closing_art.h"
#include "player/closing_picture/closing_picture.h"
#include "gen1_test_support.h"
#include "play_file.h"

namespace lumo::enc::gen1::test {
namespace {

using player::ClosingArt;
using player::draw_closing_art;
using player::encode_closing_picture;

TEST(Gen1EncClosingPicture, DecodesToTheDrawnPicture) {
  const std::vector<uint8_t> built(closing_picture_data(),
                                   closing_picture_data() + closing_picture_size());
  // The build's bytes are what the encoder makes of the drawing today.
  EXPECT_EQ(built, encode_closing_picture());
  const DecodedFile d = decode_file(built);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(magic_version(d.header.magic), 'i');
  EXPECT_EQ(d.header.width, 224u);
  EXPECT_EQ(d.header.height, 252u);
  EXPECT_EQ(d.header.frame_rate, 10u);
  EXPECT_EQ(d.header.frame_rate_div, 1u);
  ASSERT_EQ(d.frames.size(), 1u);
  const ClosingArt art = draw_closing_art();
  const double py = psnr(d.frames[0][LUMO_PLANE_Y], art.y);
  const double pcb = psnr(decoded_cb(d, 0), art.cb);
  const double pcr = psnr(decoded_cr(d, 0), art.cr);
  std::printf("closing picture: %zu bytes, PSNR Y %.2f Cb %.2f Cr %.2f\n", built.size(), py, pcb,
              pcr);
  EXPECT_GE(py, 32.0);
  EXPECT_GE(pcb, 32.0);
  EXPECT_GE(pcr, 32.0);
}

TEST(Gen1EncPlayback, ClosingPicturePlays) {
  const std::vector<uint8_t> file(closing_picture_data(),
                                  closing_picture_data() + closing_picture_size());
  const auto frames = play(file, "gen1_closing.lum");
  ASSERT_EQ(frames.size(), 1u);
  const ClosingArt art = draw_closing_art();
  EXPECT_GE(psnr(frames[0][0], art.y), 32.0);
  EXPECT_GE(psnr(frames[0][1], art.cr), 32.0);
  EXPECT_GE(psnr(frames[0][2], art.cb), 32.0);
}

}  // namespace
}  // namespace lumo::enc::gen1::test
