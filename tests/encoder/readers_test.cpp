/*
 * Tests the Y4M header parser and the WAV reader and writer. A header is accepted only when it
 * describes progressive 4:2:0 with a nonzero size and frame rate, and every refusal must fill the
 * error text. A WAV file written from a sound must read back unchanged, while 8-bit samples, three
 * channels and a truncated file are refused.
 */
#include <gtest/gtest.h>

#include "encoder/wav_reader.h"
#include "encoder/y4m_reader.h"

namespace lumo::enc {
namespace {

// Refused cases cover 4:4:4, 10-bit 4:2:0, top-field-first interlace, zero width, a zero frame
// rate and a non-Y4M signature.
TEST(Y4mHeader, AcceptsOnlyProgressiveFourTwoZero) {
  struct Case {
    const char* line;
    bool ok;
  } cases[] = {{"YUV4MPEG2 W320 H240 F30000:1001 Ip A1:1 C420jpeg", true},
               {"YUV4MPEG2 W320 H240 F25:1", true},
               {"YUV4MPEG2 W320 H240 F25:1 C444", false},
               {"YUV4MPEG2 W320 H240 F25:1 C420p10", false},
               {"YUV4MPEG2 W320 H240 F25:1 It", false},
               {"YUV4MPEG2 W0 H240 F25:1", false},
               {"YUV4MPEG2 W320 H240 F0:1", false},
               {"RIFF", false}};
  for (const Case& c : cases) {
    uint32_t w, h, r, d;
    bool full;
    std::string error;
    // Outputs are not checked on failure; only the result and the error text are.
    EXPECT_EQ(parse_y4m_header(c.line, &w, &h, &r, &d, &full, &error), c.ok) << c.line;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
    }
  }
  uint32_t w, h, r, d;
  bool full;
  std::string error;
  // Sizes that are not multiples of 16 come back unchanged, and the colour-range tag sets full.
  ASSERT_TRUE(parse_y4m_header("YUV4MPEG2 W322 H242 F30000:1001 XCOLORRANGE=FULL", &w, &h, &r, &d, &full, &error));
  EXPECT_EQ(w, 322u);
  EXPECT_EQ(h, 242u);
  EXPECT_EQ(r, 30000u);
  EXPECT_EQ(d, 1001u);
  EXPECT_TRUE(full);
}

TEST(Wav, RoundTripAndRefusals) {
  Sound s;
  s.rate = 22050;
  s.channels = 2;
  s.samples = {1, -2, 32767, -32768, 5, 6};
  std::vector<uint8_t> bytes = wav_bytes(s);
  Sound back;
  std::string error;
  ASSERT_TRUE(parse_wav(bytes, &back, &error)) << error;
  EXPECT_EQ(back.rate, 22050u);
  EXPECT_EQ(back.channels, 2u);
  EXPECT_EQ(back.samples, s.samples);

  std::vector<uint8_t> eight = bytes;
  // In the standard 44-byte WAV header, byte 34 holds bits per sample and byte 22 holds the
  // channel count.
  eight[34] = 8;  // bits per sample
  EXPECT_FALSE(parse_wav(eight, &back, &error));
  std::vector<uint8_t> three = bytes;
  three[22] = 3;  // channels
  EXPECT_FALSE(parse_wav(three, &back, &error));
  // Thirty bytes end inside the format chunk.
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 30);
  EXPECT_FALSE(parse_wav(cut, &back, &error));
}

}  // namespace
}  // namespace lumo::enc
