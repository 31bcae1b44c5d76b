// The copy's handle side: what it refuses, and when a late frame is skipped.
#include <gtest/gtest.h>

#include <vector>

#include "fakes.h"

namespace lumo::test {
namespace {

constexpr uint8_t kUntouched = 0xAB;

class CopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_fakes();
    install_fake_output();
    use_fake_clock(1000);
    ContainerLayout l;
    l.width = 32;
    l.height = 16;
    l.tracks = {track(0)};
    std::vector<FrameRecord> f;
    for (int i = 0; i < 12; ++i) {
      FrameRecord r = video_frame(static_cast<uint8_t>(i + 1), i == 0);
      r.packets = {sound_packet(16, 4)};
      f.push_back(r);
    }
    image = make_file(l, f);
    h = lumo_open(reinterpret_cast<const char*>(image.data()), LUMO_OPEN_MEMORY);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->played_track_count, 1u);
    lumo_decode_frame(h);
  }
  void TearDown() override {
    if (h) lumo_close(h);
    use_real_clock();
    uninstall_output();
  }
  // Copies into a fresh 32-bit buffer; *touched tells whether anything was written.
  int copy(uint32_t flags, bool* touched) {
    std::vector<uint8_t> buf(32 * 16 * 4, kUntouched);
    const int r =
        lumo_copy_to_buffer(h, buf.data(), 32 * 4, 16, h->width, h->height, SURFACE_XRGB32 | flags);
    *touched = buf[3] != kUntouched;  // byte 3 of a converted pixel is 0
    return r;
  }
  std::vector<uint8_t> image;
  HLUMO h = nullptr;
};

TEST_F(CopyTest, NothingWithoutHandleDestinationOrArea) {
  std::vector<uint8_t> buf(32 * 16 * 4, kUntouched);
  EXPECT_EQ(lumo_copy_to_buffer(nullptr, buf.data(), 128, 16, 32, 16, SURFACE_XRGB32), 0);
  EXPECT_EQ(lumo_copy_to_buffer(h, nullptr, 128, 16, 32, 16, SURFACE_XRGB32), 0);
  EXPECT_EQ(lumo_copy_to_buffer(h, buf.data(), 128, 16, 0, 16, SURFACE_XRGB32), 0);
  EXPECT_EQ(buf, std::vector<uint8_t>(buf.size(), kUntouched));
  bool touched = false;
  EXPECT_EQ(copy(0, &touched), 0);  // on time
  EXPECT_TRUE(touched);
  EXPECT_EQ(state(h)->timing.copy_decision, kCopyShow);
}

TEST_F(CopyTest, LatePlaybackSkipsFourCopiesInARowThenShowsOne) {
  g_now = 1000 + 40 + 500;
  std::vector<int> results;
  std::vector<bool> written;
  for (int i = 0; i < 6; ++i) {
    bool touched = false;
    results.push_back(copy(0, &touched));
    written.push_back(touched);
    if (i == 0) {
      EXPECT_EQ(copy(0, &touched), 1);  // the same frame again: skipped at once
      EXPECT_FALSE(touched);
    }
    lumo_advance_frame(h);
  }
  EXPECT_EQ(results, (std::vector<int>{1, 1, 1, 1, 0, 1}));
  EXPECT_EQ(written, (std::vector<bool>{false, false, false, false, true, false}));
  EXPECT_EQ(state(h)->timing.skipped_count, 5u);
  // lumo_should_skip follows the same count: the frame after the skip is skipped too.
  EXPECT_EQ(lumo_should_skip(h, 0), 1u);
}

TEST_F(CopyTest, NeverSkipConvertsButStillReportsLate) {
  g_now = 1000 + 40 + 500;
  std::vector<int> results;
  for (int i = 0; i < 6; ++i) {
    bool touched = false;
    results.push_back(copy(COPY_NO_SKIP, &touched));
    EXPECT_TRUE(touched) << i;
    EXPECT_EQ(state(h)->timing.frame_skipped, 0u);
    // The copy left the decision open: the advance takes it and counts the
    // frame as skipped, so the run of four fills twice as fast.
    lumo_advance_frame(h);
  }
  EXPECT_EQ(results, (std::vector<int>{1, 1, 0, 1, 1, 0}));
}

}  // namespace
}  // namespace lumo::test
