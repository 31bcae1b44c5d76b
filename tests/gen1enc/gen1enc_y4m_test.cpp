// The encoder tool's Y4M input.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "gen1enc/y4m_input.h"

namespace lumo::gen1enc {
namespace {

// Writes the header, then each frame as a FRAME tag and bytes k * 16 + i, which wrap at 256. It
// then drops the last `cut` bytes, leaving a short final frame.
std::vector<uint8_t> y4m(const std::string& header, uint32_t frames, size_t frame_bytes, size_t cut = 0) {
  std::vector<uint8_t> out(header.begin(), header.end());
  for (uint32_t k = 0; k < frames; ++k) {
    const std::string tag = "FRAME\n";
    out.insert(out.end(), tag.begin(), tag.end());
    for (size_t i = 0; i < frame_bytes; ++i) out.push_back(static_cast<uint8_t>(k * 16 + i));
  }
  out.erase(out.end() - static_cast<std::ptrdiff_t>(cut), out.end());
  return out;
}

TEST(Gen1EncY4m, ReadsOddSizedPicturesAndRate) {
  // 5x3: chroma 3x2.
  const auto bytes = y4m("YUV4MPEG2 W5 H3 F30000:1001 Ip A1:1 C420jpeg\n", 2, 15 + 2 * 6);
  Y4mVideo v;
  std::string error;
  ASSERT_TRUE(read_y4m(bytes, &v, &error)) << error;
  EXPECT_EQ(v.width, 5u);
  EXPECT_EQ(v.height, 3u);
  // The rate is kept as the numerator and divisor given in the F field, not reduced.
  EXPECT_EQ(v.rate, 30000u);
  EXPECT_EQ(v.rate_div, 1001u);
  ASSERT_EQ(v.frames.size(), 2u);
  // Frame 1 starts at byte value 16. Cb follows 15 luma bytes and Cr follows 6 Cb bytes, so Cr[5]
  // = 16 + 15 + 6 + 5 = 42.
  EXPECT_EQ(v.frames[1].y[0], 16);
  EXPECT_EQ(v.frames[1].cb[0], 16 + 15);
  EXPECT_EQ(v.frames[1].cr[5], 16 + 15 + 6 + 5);
}

TEST(Gen1EncY4m, DropsACutFrameAndRefusesOtherLayouts) {
  Y4mVideo v;
  std::string error;
  // A 4x4 frame is 16 + 4 + 4 = 24 bytes. Cutting one byte from the third frame leaves two whole
  // ones, and with no F field the rate reads as 25.
  ASSERT_TRUE(read_y4m(y4m("YUV4MPEG2 W4 H4\n", 3, 24, 1), &v, &error));
  EXPECT_EQ(v.frames.size(), 2u);
  EXPECT_EQ(v.rate, 25u);
  // These headers have chroma C444, no width, width 40000, no newline ending the header, and a
  // magic other than YUV4MPEG2. Each must fail and set an error message.
  for (const std::string bad : {"YUV4MPEG2 W4 H4 C444\n", "YUV4MPEG2 H4\n", "YUV4MPEG2 W40000 H4\n",
                                "YUV4MPEG2 W4 H4", "RIFF W4 H4\n"}) {
    EXPECT_FALSE(read_y4m(y4m(bad, 1, 24), &v, &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace lumo::gen1enc
