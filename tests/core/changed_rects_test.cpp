// Changed rectangles: the covering rectangles of a block change map, their
// scaling and clipping, and what lumo_get_rects answers for a handle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/changed_rects.h"
#include "fakes.h"

namespace lumo::test {
namespace {

// A map drawn as text: one string per block row, 'x' = changed.
struct DrawnMap {
  std::vector<uint8_t> bytes;
  ChangeMap map{};
  explicit DrawnMap(const std::vector<std::string>& rows) {
    const uint32_t cols = static_cast<uint32_t>(rows[0].size());
    const uint32_t pitch = (cols + 15) & ~15u;
    bytes.assign(pitch * rows.size() + 1, 0);
    for (size_t r = 0; r < rows.size(); ++r) {
      for (uint32_t c = 0; c < cols; ++c) bytes[r * pitch + c] = rows[r][c] == 'x';
    }
    map = ChangeMap{bytes.data(), pitch, cols, static_cast<uint32_t>(rows.size())};
  }
};

std::string text(const LumoRect* r, uint32_t n) {
  std::string s;
  for (uint32_t i = 0; i < n; ++i) {
    // Appended piece by piece: GCC 12 warns falsely on "(" + std::string.
    s += '(';
    s += std::to_string(r[i].x) + ',' + std::to_string(r[i].y) + ',' + std::to_string(r[i].width) +
         ',' + std::to_string(r[i].height) + ')';
  }
  return s;
}

std::string rects_of(const std::vector<std::string>& rows, bool refine = true) {
  DrawnMap m(rows);
  LumoRect out[kMaxRects];
  return text(out, find_changed_rects(m.map, refine, out));
}

TEST(ChangedRects, CoverTheMarkedBlocksWithLittleWaste) {
  struct Case {
    const char* what;
    std::vector<std::string> map;
    std::string want;
  } cases[] = {
      {"nothing changed", {"....", "...."}, ""},
      {"one block", {"....", "...x", "...."}, "(48,16,16,16)"},
      {"opposite corners", {"x.....", "......", "......", ".....x"}, "(0,0,16,16)(80,48,16,16)"},
      // 48 wide: the cut lies at 32, leaving two single blocks.
      {"odd width", {"x.x"}, "(0,0,16,16)(32,0,16,16)"},
      // Cutting the columns saves nothing, cutting the rows at 32 does.
      {"rows apart", {"xx", "..", "xx"}, "(0,0,32,16)(0,32,32,16)"},
      // A filled box has nothing to save.
      {"solid", {".xx.", ".xx.", "...."}, "(16,0,32,32)"},
      // Output order is by row, then column, whatever the order of splitting.
      {"order", {"....x", "x....", "....."}, "(64,0,16,16)(0,16,16,16)"},
  };
  for (const auto& c : cases) EXPECT_EQ(rects_of(c.map), c.want) << c.what;
  EXPECT_EQ(rects_of({"x.....", "......", "......", ".....x"}, false), "(0,0,96,64)");
}

TEST(ChangedRects, NeverMoreThanEightAndEveryMarkCovered) {
  std::vector<std::string> rows(9, std::string(17, '.'));
  for (size_t r = 0; r < rows.size(); r += 2) {
    for (size_t c = r % 4; c < 17; c += 3) rows[r][c] = 'x';
  }
  DrawnMap m(rows);
  LumoRect out[kMaxRects];
  const uint32_t n = find_changed_rects(m.map, true, out);
  ASSERT_EQ(n, kMaxRects);
  for (uint32_t i = 1; i < n; ++i) {
    EXPECT_LT(static_cast<int64_t>(out[i - 1].y) * 65536 + out[i - 1].x,
              static_cast<int64_t>(out[i].y) * 65536 + out[i].x);
  }
  for (uint32_t r = 0; r < rows.size(); ++r) {
    for (uint32_t c = 0; c < 17; ++c) {
      int covering = 0;
      for (uint32_t i = 0; i < n; ++i) {
        covering += static_cast<int32_t>(c * 16) >= out[i].x &&
                    static_cast<int32_t>(c * 16) < out[i].x + out[i].width &&
                    static_cast<int32_t>(r * 16) >= out[i].y &&
                    static_cast<int32_t>(r * 16) < out[i].y + out[i].height;
      }
      if (rows[r][c] == 'x') {
        EXPECT_EQ(covering, 1) << r << "," << c;  // covered, and by one rectangle only
      }
    }
  }
}

TEST(ChangedRects, ScaledForTheModeAndClippedToThePicture) {
  struct Case {
    uint32_t mode;
    LumoRect in;
    uint32_t shown_w, shown_h;
    std::string want;
  } cases[] = {
      {4, {16, 16, 16, 16}, 200, 200, "(32,32,32,32)"},
      {3, {16, 16, 16, 16}, 200, 200, "(32,16,32,16)"},
      {2, {16, 16, 16, 16}, 200, 200, "(16,32,16,32)"},
      {6, {16, 16, 16, 16}, 200, 200, "(16,16,16,16)"},
      {0, {32, 32, 16, 16}, 40, 36, "(32,32,8,4)"},  // picture edge inside the block
      {5, {32, 16, 16, 16}, 72, 50, "(64,32,8,18)"},
  };
  for (const auto& c : cases) {
    LumoRect r = c.in;
    scale_rects(&r, 1, c.mode << COPY_MODE_SHIFT, c.shown_w, c.shown_h);
    EXPECT_EQ(text(&r, 1), c.want) << "mode " << c.mode;
  }
}

class HandleRects : public ::testing::Test {
 protected:
  void SetUp() override { reset_fakes(); }
  void TearDown() override {
    if (h) lumo_close(h);
  }
  void open(uint32_t magic, uint32_t width, uint32_t height, uint32_t flags = 0) {
    ContainerLayout l;
    l.magic = magic;
    l.width = width;
    l.height = height;
    image = make_file(l, {video_frame(1, true), video_frame(2, false), video_frame(3, false)});
    h = lumo_open(reinterpret_cast<const char*>(image.data()), LUMO_OPEN_MEMORY | flags);
    ASSERT_NE(h, nullptr) << lumo_last_error();
  }
  std::string rects(uint32_t copy_flags = 0) {
    const uint32_t n = lumo_get_rects(h, copy_flags);
    return text(lumo_rect_list(h), n);
  }
  std::vector<uint8_t> image;
  HLUMO h = nullptr;
};

TEST_F(HandleRects, SecondGenerationIsAlwaysTheWholePicture) {
  open(make_magic('L', 'M', '2', 'h'), 40, 24);
  lumo_decode_frame(h);
  EXPECT_EQ(rects(), "(0,0,40,24)");
  EXPECT_EQ(rects(LUMO_RECTS_NONE), "");
}

TEST_F(HandleRects, FirstGenerationFollowsThePublishedMap) {
  // Scaling mode 4 doubles the 40 x 40 picture.
  open(make_magic('L', 'U', 'M', 'h'), 40, 40, 4u << 28);
  ASSERT_EQ(h->width, 80u);
  EXPECT_EQ(rects(), "(0,0,80,80)");  // nothing decoded yet
  lumo_decode_frame(h);
  ASSERT_NE(state(h)->decode.output_map, nullptr);
  EXPECT_EQ(state(h)->decode.published_map, nullptr);
  EXPECT_EQ(rects(), "(0,0,80,80)");  // the first frame decoded with maps is shown whole

  lumo_advance_frame(h);
  lumo_decode_frame(h);  // marks nothing
  EXPECT_EQ(rects(), "");
  lumo_advance_frame(h);
  lumo_decode_frame(h);
  uint8_t* map = state(h)->decode.published_map;
  ASSERT_NE(map, nullptr);
  EXPECT_NE(map, state(h)->decode.output_map);  // the next frame marks the other map
  const uint32_t pitch = state(h)->decode.map_row_length;
  map[1 * pitch + 1] = 1;
  map[2 * pitch + 2] = 1;
  state(h)->decode.rect_count = -1;                  // as a frame end that published these marks
  EXPECT_EQ(rects(), "(32,32,32,32)(64,64,16,16)");  // the last block clipped to the picture
  EXPECT_EQ(rects(LUMO_RECTS_NO_REFINE), "(32,32,32,32)(64,64,16,16)");  // computed once per frame

  // A skipped copy shows nothing unless the copy may never skip.
  state(h)->timing.copy_decision = kCopySkipped;
  EXPECT_EQ(rects(), "");
  EXPECT_EQ(rects(COPY_NO_SKIP), "(32,32,32,32)(64,64,16,16)");
}

TEST_F(HandleRects, ChangesOfAnUnshownFrameComeWithTheNext) {
  // 48 x 48: three block rows of pitch 16; each frame marks the map byte its
  // marker names.
  fakes().mark_marker_block = true;
  ContainerLayout l;
  l.magic = make_magic('L', 'U', 'M', 'i');
  l.width = 48;
  l.height = 48;
  image = make_file(l, {video_frame(1, true), video_frame(17, false), video_frame(34, false),
                        video_frame(2, false)});
  h = lumo_open(reinterpret_cast<const char*>(image.data()), LUMO_OPEN_MEMORY);
  ASSERT_NE(h, nullptr) << lumo_last_error();
  lumo_decode_frame(h);
  EXPECT_EQ(rects(), "(0,0,48,48)");
  lumo_advance_frame(h);
  lumo_decode_frame(h);
  EXPECT_EQ(rects(), "(16,16,16,16)");
  // Its copy is skipped, as a late copy leaves the handle.
  state(h)->timing.copy_decision = kCopySkipped;
  state(h)->timing.frame_skipped = 1;
  EXPECT_EQ(rects(), "");
  lumo_advance_frame(h);
  lumo_decode_frame(h);
  EXPECT_EQ(rects(), "(16,16,16,16)(32,32,16,16)");
  state(h)->timing.frame_skipped = 0;  // shown
  lumo_advance_frame(h);
  lumo_decode_frame(h);
  EXPECT_EQ(rects(), "(32,0,16,16)");
}

}  // namespace
}  // namespace lumo::test
