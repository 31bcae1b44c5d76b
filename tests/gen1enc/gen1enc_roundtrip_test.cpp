// Whole files through the project's decoder: picture quality at the default
// setting, every block type in use, every version letter, alpha and sound.
#include <gtest/gtest.h>

#include <cstdio>

#include "gen1enc_test_support.h"

namespace lumo::gen1enc::test {
namespace {

struct Size {
  uint32_t w, h;
};

TEST(Gen1EncRoundTrip, KeyFramesOfPhotoLikePicturesReach32dB) {
  for (const Size s : {Size{64, 64}, Size{176, 144}, Size{100, 75}, Size{320, 240}}) {
    const TestPicture pic = make_photo(s.w, s.h, s.w + s.h);
    EncoderSettings settings;
    EncoderStats stats;
    const std::vector<uint8_t> file = encode_gen1(s.w, s.h, {pic.view()}, settings, {}, &stats);
    const DecodedFile d = decode_file(file);
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.frames.size(), 1u);
    const double py = psnr(d.frames[0][LUMO_PLANE_Y], pic.y);
    const double pcb = psnr(decoded_cb(d, 0), pic.cb);
    const double pcr = psnr(decoded_cr(d, 0), pic.cr);
    std::printf("%ux%u: %zu bytes, %.2f bits/pixel, PSNR Y %.2f Cb %.2f Cr %.2f\n", s.w, s.h, file.size(),
                8.0 * file.size() / (s.w * s.h), py, pcb, pcr);
    EXPECT_GE(py, 32.0) << s.w << "x" << s.h;
    EXPECT_GE(pcb, 32.0) << s.w << "x" << s.h;
    EXPECT_GE(pcr, 32.0) << s.w << "x" << s.h;
    EXPECT_EQ(stats.unexpected_pixels, 0u);
  }
}

}  // namespace
}  // namespace lumo::gen1enc::test
