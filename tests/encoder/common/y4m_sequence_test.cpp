// Whole picture streams through the one reader both encoders use: odd sizes,
// the frame rate, a frame cut short and headers that must be refused.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "encoder/common/y4m_reader.h"

namespace lumo::enc {
namespace {

std::vector<uint8_t> y4m(const std::string& header, uint32_t frames, size_t frame_bytes,
                         size_t cut = 0) {
  std::vector<uint8_t> out(header.begin(), header.end());
  for (uint32_t k = 0; k < frames; ++k) {
    const std::string tag = "FRAME\n";
    out.insert(out.end(), tag.begin(), tag.end());
    for (size_t i = 0; i < frame_bytes; ++i) out.push_back(static_cast<uint8_t>(k * 16 + i));
  }
  out.erase(out.end() - static_cast<std::ptrdiff_t>(cut), out.end());
  return out;
}

// Opens the bytes as a file; `pictures` gets every whole picture, the result
// is the reader's verdict on the stream ("" when it ended cleanly).
struct Sequence {
  bool opened = false;
  std::string error;
  uint32_t width = 0, height = 0, rate = 0, rate_div = 0;
  std::vector<Picture> pictures;
};

Sequence read_sequence(const std::vector<uint8_t>& bytes) {
  const std::string path =
      (std::filesystem::temp_directory_path() / "lumo_enc_y4m_sequence.y4m").string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  Sequence s;
  {
    // The reader holds the file until it goes; Windows removes no open file.
    auto r = std::make_unique<Y4mReader>();
    s.opened = r->open(path, &s.error);
    if (s.opened) {
      s.width = r->width();
      s.height = r->height();
      s.rate = r->rate();
      s.rate_div = r->rate_div();
      Picture p;
      while (r->read(&p, &s.error)) s.pictures.push_back(p);
    }
  }
  std::filesystem::remove(path);
  return s;
}

TEST(Y4mSequence, ReadsOddSizedPicturesAndRate) {
  // 5x3: chroma 3x2.
  const Sequence s =
      read_sequence(y4m("YUV4MPEG2 W5 H3 F30000:1001 Ip A1:1 C420jpeg\n", 2, 15 + 2 * 6));
  ASSERT_TRUE(s.opened) << s.error;
  EXPECT_TRUE(s.error.empty()) << s.error;
  EXPECT_EQ(s.width, 5u);
  EXPECT_EQ(s.height, 3u);
  EXPECT_EQ(s.rate, 30000u);
  EXPECT_EQ(s.rate_div, 1001u);
  ASSERT_EQ(s.pictures.size(), 2u);
  EXPECT_EQ(s.pictures[1].y[0], 16);
  // The stream's blue-difference plane comes first; ours is V.
  EXPECT_EQ(s.pictures[1].v[0], 16 + 15);
  EXPECT_EQ(s.pictures[1].u[5], 16 + 15 + 6 + 5);
}

TEST(Y4mSequence, ReportsACutFrameAndRefusesOtherLayouts) {
  const Sequence cut = read_sequence(y4m("YUV4MPEG2 W4 H4\n", 3, 24, 1));
  ASSERT_TRUE(cut.opened) << cut.error;
  EXPECT_EQ(cut.pictures.size(), 2u);
  EXPECT_FALSE(cut.error.empty()) << "a cut frame is reported, not dropped in silence";
  EXPECT_EQ(cut.rate, 25u);
  for (const std::string bad : {"YUV4MPEG2 W4 H4 C444\n", "YUV4MPEG2 H4\n", "YUV4MPEG2 W40000 H4\n",
                                "YUV4MPEG2 W4 H4", "RIFF W4 H4\n"}) {
    const Sequence s = read_sequence(y4m(bad, 1, 24));
    EXPECT_FALSE(s.opened) << bad;
    EXPECT_FALSE(s.error.empty());
  }
}

}  // namespace
}  // namespace lumo::enc
