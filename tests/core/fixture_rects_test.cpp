// First-generation fixtures through the real decoder: a copy that may convert
// only the changed blocks converts exactly the blocks of the published change
// map (the rest keeps the previous picture), and the changed rectangles cover
// every marked block.
#include <gtest/gtest.h>

#include "core/handle.h"
#include "support/test_support.h"

namespace lumo::test {
namespace {

// True when pixel (x, y) lies in any of the n rectangles. The 64-bit arithmetic keeps x plus width
// from overflowing and compares the signed rectangle origins with unsigned pixels.
bool inside(const LumoRect* r, uint32_t n, uint32_t x, uint32_t y) {
  for (uint32_t i = 0; i < n; ++i) {
    if (static_cast<int64_t>(x) >= r[i].x &&
        static_cast<int64_t>(x) < static_cast<int64_t>(r[i].x) + r[i].width &&
        static_cast<int64_t>(y) >= r[i].y &&
        static_cast<int64_t>(y) < static_cast<int64_t>(r[i].y) + r[i].height) {
      return true;
    }
  }
  return false;
}

TEST(FixtureRects, PartialCopiesFollowTheMapAndRectanglesCoverIt) {
  const std::string dir = fixtures_dir();
  if (dir.empty()) GTEST_SKIP() << "no fixtures";
  int files = 0, partial_frames = 0;
  for (const auto& path : list_files(dir + "/gen1", ".lum")) {
    SCOPED_TRACE(path);
    HLUMO h = lumo_open(path.c_str(), 0);
    ASSERT_NE(h, nullptr) << lumo_last_error();
    const HandleState* s = state_of(h);
    const uint32_t w = h->width, rows = h->height;
    // Shown pixels per decoded pixel, from the scaling mode.
    const uint32_t sx = w / s->file.file_width, sy = rows / s->file.file_height;
    std::vector<uint32_t> whole(static_cast<size_t>(w) * rows), partial(whole.size()),
        previous(whole.size());
    const auto pitch = static_cast<int32_t>(w * 4);
    for (uint32_t k = 0; k < h->frame_count; ++k) {
      SCOPED_TRACE("frame " + std::to_string(k + 1));
      lumo_decode_frame(h);
      // Only frames with a published map and a change below 75 count as partial; for any other
      // frame, every pixel is expected to match the full copy.
      const uint8_t* map =
          s->decode.published_map && h->frame_change < 75 ? s->decode.published_map : nullptr;
      partial_frames += map != nullptr;
      lumo_copy_to_buffer(h, whole.data(), pitch, rows, w, rows, SURFACE_XRGB32 | COPY_ALL);
      lumo_copy_to_buffer(h, partial.data(), pitch, rows, w, rows, SURFACE_XRGB32);
      const uint32_t n = lumo_get_rects(h, 0);
      ASSERT_LE(n, 8u);
      const LumoRect* r = lumo_rect_list(h);
      for (uint32_t y = 0; y < rows; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
          const size_t i = static_cast<size_t>(y) * w + x;
          // Map cells are 16 decoded pixels square, so a shown pixel is divided by the scale and
          // then by 16; with sx 2, x 40 falls in map column 1.
          const bool marked =
              !map || map[(y / sy / 16) * s->decode.map_row_length + x / sx / 16] != 0;
          // Unmarked pixels must keep whatever the previous partial copy left there.
          ASSERT_EQ(partial[i], marked ? whole[i] : previous[i]) << x << "," << y;
          if (map && marked) {
            ASSERT_TRUE(inside(r, n, x, y)) << x << "," << y;
          }
        }
      }
      // previous follows the partial buffer rather than the full one, because the partial copy
      // writes only the marked blocks.
      previous = partial;
      lumo_advance_frame(h);
    }
    lumo_close(h);
    ++files;
  }
  RecordProperty("partial_frames", partial_frames);
  // Exactly four first-generation fixtures are expected.
  EXPECT_EQ(files, 4);
  EXPECT_GT(partial_frames, 0);
}

}  // namespace
}  // namespace lumo::test
