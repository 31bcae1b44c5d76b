/*
 * Checks the picture-stream header parser, the picture reader and the WAV parser. Header lines
 * must be accepted only for progressive 4:2:0 with nonzero size and rate, each refusal naming an
 * error. A tiny two-frame stream written to a temporary file is read back to check plane order and
 * that a cut frame fails with an error. WAV bytes made by wav_bytes must parse back unchanged,
 * altered or cut headers must be refused, and randomly damaged files must either parse
 * consistently or report an error.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

#include "encoder/common/wav_reader.h"
#include "encoder/common/y4m_reader.h"

namespace lumo::enc {
namespace {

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
    EXPECT_EQ(parse_y4m_header(c.line, &w, &h, &r, &d, &full, &error), c.ok) << c.line;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
    }
  }
  uint32_t w, h, r, d;
  bool full;
  std::string error;
  // The XCOLORRANGE=FULL extension sets the full-range flag.
  ASSERT_TRUE(parse_y4m_header("YUV4MPEG2 W322 H242 F30000:1001 XCOLORRANGE=FULL", &w, &h, &r, &d,
                               &full, &error));
  EXPECT_EQ(w, 322u);
  EXPECT_EQ(h, 242u);
  EXPECT_EQ(r, 30000u);
  EXPECT_EQ(d, 1001u);
  EXPECT_TRUE(full);
}

// Stream chroma order is blue-difference first; ours is red-difference first.
TEST(Y4mReader, ReadsFramesWithChromaPlanesInOurOrderAndStopsAtACutFrame) {
  const std::string path =
      (std::filesystem::temp_directory_path() / "lumo_enc_reader_test.y4m").string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  // W3 H3 gives 9 luma bytes and 2x2 chroma, so each frame is 9 + 4 + 4 bytes.
  std::fputs("YUV4MPEG2 W3 H3 F30:1 Ip C420jpeg\n", f);
  for (int frame = 0; frame < 2; ++frame) {
    std::fputs("FRAME\n", f);
    for (int i = 0; i < 9; ++i) std::fputc(10 * frame + i, f);
    for (int i = 0; i < 4; ++i) std::fputc(100 + i, f);  // blue-difference
    for (int i = 0; i < 4; ++i) std::fputc(200 + i, f);  // red-difference
  }
  std::fputs("FRAME\n", f);
  std::fputc(1, f);  // cut short
  std::fclose(f);
  // The reader holds the file until it goes; Windows removes no open file.
  auto r_owner = std::make_unique<Y4mReader>();
  Y4mReader& r = *r_owner;
  std::string error;
  ASSERT_TRUE(r.open(path, &error)) << error;
  EXPECT_EQ(r.rate(), 30u);
  Picture p;
  ASSERT_TRUE(r.read(&p, &error));
  // Frame 0's last luma byte is 8; u takes the stream's second chroma plane (200 to 203) and v the
  // first (100 to 103).
  EXPECT_EQ(p.y[8], 8);
  EXPECT_EQ(p.u[0], 200);
  EXPECT_EQ(p.v[3], 103);
  ASSERT_TRUE(r.read(&p, &error));
  EXPECT_EQ(p.y[0], 10);
  // The third frame has one byte of 17, so reading fails with an error.
  EXPECT_FALSE(r.read(&p, &error));
  EXPECT_FALSE(error.empty());
  r_owner.reset();
  std::filesystem::remove(path);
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
  // Only 16-bit samples and one or two channels are read, so both edits must be refused.
  eight[34] = 8;  // bits per sample
  EXPECT_FALSE(parse_wav(eight, &back, &error));
  std::vector<uint8_t> three = bytes;
  three[22] = 3;  // channels
  EXPECT_FALSE(parse_wav(three, &back, &error));
  // 30 bytes end inside the format description, before any sample.
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 30);
  EXPECT_FALSE(parse_wav(cut, &back, &error));
}

// Damaged input is refused or read, never a fault.
TEST(Wav, ArbitraryBytesNeverFault) {
  // Fixed seed so any failing input repeats.
  std::mt19937 rng(7);
  Sound s;
  s.rate = 8000;
  s.channels = 1;
  s.samples.assign(100, 3);
  const std::vector<uint8_t> good = wav_bytes(s);
  for (int n = 0; n < 2000; ++n) {
    std::vector<uint8_t> b = good;
    // Length anywhere from empty to the whole file, then up to four bytes overwritten.
    b.resize(rng() % (good.size() + 1));
    for (int k = 0; k < 4 && !b.empty(); ++k) b[rng() % b.size()] = static_cast<uint8_t>(rng());
    Sound out;
    std::string error;
    if (parse_wav(b, &out, &error)) {
      // A parse that succeeds must give one or two channels and whole sample frames.
      EXPECT_TRUE(out.channels == 1 || out.channels == 2);
      EXPECT_EQ(out.samples.size() % out.channels, 0u);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

}  // namespace
}  // namespace lumo::enc
