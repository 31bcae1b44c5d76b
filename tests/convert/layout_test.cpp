// Where the converted pixels go: display modes, bottom-up buffers, the copy
// rectangle, the planar layout and the changed-blocks path.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "test_picture.h"

namespace lumo {
namespace {

using test::TestPicture;

constexpr uint8_t kUntouched = 0xEE;

// A 32-bit image of `w` x `h` pixels, rows packed.
struct Image {
  uint32_t w, h;
  std::vector<uint8_t> px;
  Image(uint32_t width, uint32_t height)
      : w(width), h(height), px(size_t{width} * height * 4, kUntouched) {}
  uint8_t* row(uint32_t y) { return px.data() + size_t{y} * w * 4; }
  const uint8_t* pixel(uint32_t x, uint32_t y) const { return px.data() + (size_t{y} * w + x) * 4; }
  void set(uint32_t x, uint32_t y, const uint8_t* p) {
    std::memcpy(px.data() + (size_t{y} * w + x) * 4, p, 4);
  }
};

Image convert_into(TestPicture& pic, uint32_t w, uint32_t h, uint32_t flags,
                   const CopyRect* rect = nullptr) {
  Image img(w, h);
  convert_frame(pic.src, img.px.data(), static_cast<int32_t>(w * 4), h, SURFACE_XRGB32 | flags,
                rect);
  return img;
}

uint32_t mode_flag(uint32_t mode) { return mode << COPY_MODE_SHIFT; }

TEST(Layout, DisplayModesPlaceRowsAndPixels) {
  std::mt19937 rng(7);
  TestPicture pic(13, 6, false);
  pic.randomize(rng);
  const Image plain = convert_into(pic, 13, 6, 0);
  for (uint32_t mode = 0; mode < 8; ++mode) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    const bool wide = mode == 3 || mode == 4 || mode == 5;
    Image expect(26, 12);
    for (uint32_t y = 0; y < 6; ++y) {
      std::vector<uint32_t> rows;
      switch (mode) {
        case 1:
        case 4:
          rows = {2 * y, 2 * y + 1};
          break;
        case 2:
        case 5:
          rows = {2 * y};
          break;
        case 6:
          if (y % 2 == 0) rows = {y};
          break;
        default:
          rows = {y};
      }
      for (uint32_t r : rows) {
        for (uint32_t x = 0; x < 13; ++x) {
          expect.set(wide ? 2 * x : x, r, plain.pixel(x, y));
          if (wide) expect.set(2 * x + 1, r, plain.pixel(x, y));
        }
      }
    }
    const Image got = convert_into(pic, 26, 12, mode_flag(mode));
    EXPECT_EQ(expect.px, got.px);
  }
}

TEST(Layout, Mode2LeavesOddRowsExactlyAsTheyWere) {
  std::mt19937 rng(3);
  TestPicture pic(20, 8, false);
  pic.randomize(rng);
  std::vector<uint8_t> dest(20 * 2 * 16);
  for (auto& b : dest) b = static_cast<uint8_t>(rng());
  const std::vector<uint8_t> before = dest;
  convert_frame(pic.src, dest.data(), 40, 16, SURFACE_RGB565 | mode_flag(2), nullptr);
  for (uint32_t y = 1; y < 16; y += 2) {
    EXPECT_EQ(0, std::memcmp(before.data() + y * 40, dest.data() + y * 40, 40)) << "row " << y;
  }
  EXPECT_NE(0, std::memcmp(before.data(), dest.data(), 40));
}

TEST(Layout, NegativePitchFillsBottomUp) {
  std::mt19937 rng(11);
  TestPicture pic(9, 5, false);
  pic.randomize(rng);
  const Image top_down = convert_into(pic, 9, 5, 0);
  Image bottom_up(9, 5);
  convert_frame(pic.src, bottom_up.px.data(), -36, 5, SURFACE_XRGB32, nullptr);
  for (uint32_t y = 0; y < 5; ++y) {
    EXPECT_EQ(0, std::memcmp(top_down.pixel(0, y), bottom_up.row(4 - y), 36)) << "row " << y;
  }
}

TEST(Layout, RowsStopAtTheDestinationHeight) {
  std::mt19937 rng(5);
  TestPicture pic(8, 6, false);
  pic.randomize(rng);
  // Height doubling needs 12 rows; the caller says its buffer has 7.
  for (int32_t sign : {1, -1}) {
    Image dest(8, 14);
    uint8_t* base = dest.row(sign > 0 ? 0 : 7);
    convert_frame(pic.src, base, sign * 32, 7, SURFACE_XRGB32 | mode_flag(1), nullptr);
    const uint32_t first = sign > 0 ? 7 : 0;
    for (uint32_t y = first; y < first + 7; ++y) {
      EXPECT_EQ(std::vector<uint8_t>(32, kUntouched),
                std::vector<uint8_t>(dest.row(y), dest.row(y) + 32))
          << "pitch sign " << sign << " row " << y;
    }
  }
}

TEST(Layout, RectangleIsScaledToTheDecodedPlanesAndClamped) {
  std::mt19937 rng(13);
  TestPicture pic(13, 6, false);
  pic.randomize(rng);
  const Image full = convert_into(pic, 13, 6, 0);
  const CopyRect huge{1000, 1000};
  EXPECT_EQ(full.px, convert_into(pic, 13, 6, 0, &huge).px);

  const CopyRect part{5, 3};
  const Image got = convert_into(pic, 13, 6, 0, &part);
  for (uint32_t y = 0; y < 6; ++y) {
    for (uint32_t x = 0; x < 13; ++x) {
      const bool inside = x < 5 && y < 3;
      EXPECT_EQ(
          0, std::memcmp(got.pixel(x, y),
                         inside ? full.pixel(x, y) : std::vector<uint8_t>(4, kUntouched).data(), 4))
          << x << "," << y;
    }
  }
  // A doubled picture (scaling mode 4 from the file) reports 26 x 12; half
  // of that is 6 x 3 of the decoded planes.
  pic.src.working_flags = mode_flag(4);
  uint32_t w = 0, h = 0;
  const CopyRect half{13, 6};
  scaled_copy_area(pic.src, &half, &w, &h);
  EXPECT_EQ(6u, w);
  EXPECT_EQ(3u, h);
}

TEST(Layout, PlanarCopyWritesThreePlanes) {
  TestPicture pic(7, 5, false);
  for (uint32_t y = 0; y < 5; ++y)
    for (uint32_t x = 0; x < 7; ++x) pic.at(0, x, y) = static_cast<uint8_t>(y * 10 + x);
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      pic.at(LUMO_PLANE_CR, x, y) = static_cast<uint8_t>(100 + y * 10 + x);
      pic.at(LUMO_PLANE_CB, x, y) = static_cast<uint8_t>(200 + y * 10 + x);
    }
  }
  // Pitch 8, 5 rows: luma 40 bytes, then two chroma planes of 4 x 3.
  std::vector<uint8_t> d(64 + 8, kUntouched);
  convert_frame(pic.src, d.data(), 8, 5, SURFACE_YV12, nullptr);
  for (uint32_t y = 0; y < 5; ++y) {
    for (uint32_t x = 0; x < 7; ++x) ASSERT_EQ(y * 10 + x, d[y * 8 + x]);
    ASSERT_EQ(kUntouched, d[y * 8 + 7]);
  }
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      ASSERT_EQ(100 + y * 10 + x, d[40 + y * 4 + x]);
      ASSERT_EQ(200 + y * 10 + x, d[52 + y * 4 + x]);
    }
  }
  EXPECT_EQ(std::vector<uint8_t>(8, kUntouched), std::vector<uint8_t>(d.begin() + 64, d.end()));

  convert_frame(pic.src, d.data(), 8, 5, SURFACE_YV12 | COPY_GRAYSCALE | COPY_SWAP_CHROMA, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(24, 128), std::vector<uint8_t>(d.begin() + 40, d.begin() + 64));

  std::vector<uint8_t> untouched(64, kUntouched);
  convert_frame(pic.src, untouched.data(), -8, 5, SURFACE_YV12, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(64, kUntouched), untouched);
}

TEST(Layout, ChangedBlocksPathCopiesOnlyMarkedBlocks) {
  std::mt19937 rng(17);
  TestPicture pic(40, 40, false);  // 3 x 3 blocks, the last column and row clipped
  pic.randomize(rng);
  const Image full = convert_into(pic, 40, 40, 0);
  std::vector<uint8_t> map(16 * 3 + 1, 0);
  map[0 * 16 + 1] = 1;
  map[2 * 16 + 1] = 1;
  map[2 * 16 + 2] = 1;
  pic.src.change_map = map.data();
  pic.src.change_map_pitch = 16;
  pic.src.frame_change = 10;

  const Image partial = convert_into(pic, 40, 40, 0);
  for (uint32_t y = 0; y < 40; ++y) {
    for (uint32_t x = 0; x < 40; ++x) {
      const bool marked = map[(y / 16) * 16 + x / 16] != 0;
      ASSERT_EQ(
          0, std::memcmp(partial.pixel(x, y),
                         marked ? full.pixel(x, y) : std::vector<uint8_t>(4, kUntouched).data(), 4))
          << x << "," << y;
    }
  }
  // Everything is copied with COPY_ALL, with many changes, or for the
  // second generation.
  EXPECT_EQ(full.px, convert_into(pic, 40, 40, COPY_ALL).px);
  pic.src.frame_change = 75;
  EXPECT_EQ(full.px, convert_into(pic, 40, 40, 0).px);
  pic.src.frame_change = 10;
  pic.src.second_generation = true;
  EXPECT_EQ(full.px, convert_into(pic, 40, 40, 0).px);
}

// Bytes per pixel of the surface types the bounds test copies into.
uint32_t bytes_of(uint32_t type) {
  switch (type) {
    case SURFACE_RGB332:
      return 1;
    case SURFACE_BGR24:
      return 3;
    case SURFACE_XRGB32:
      return 4;
    default:
      return 2;
  }
}

TEST(Layout, EveryRowIsCutAtThePitchInEveryMode) {
  // The caller sized its rows for the picture without the mode's doubling,
  // and its buffer is exactly |pitch| x dest_height, guarded on both sides.
  std::mt19937 rng(19);
  TestPicture pic(21, 6, false);
  pic.randomize(rng);
  constexpr size_t kGuard = 64;
  const uint32_t types[] = {SURFACE_XRGB32, SURFACE_BGR24, SURFACE_RGB565, SURFACE_YUY2,
                            SURFACE_RGB332};
  for (const uint32_t type : types) {
    const uint32_t bpp = bytes_of(type);
    for (uint32_t mode = 0; mode < 8; ++mode) {
      for (const int32_t sign : {1, -1}) {
        SCOPED_TRACE(testing::Message() << "type " << type << " mode " << mode << " sign " << sign);
        const uint32_t rows = 12, pitch = 21 * bpp;
        // The same copy into rows wide enough for the doubling.
        std::vector<uint8_t> wide(size_t{2 * pitch} * rows, kUntouched);
        convert_frame(pic.src, wide.data(), sign * static_cast<int32_t>(2 * pitch), rows,
                      type | mode_flag(mode), nullptr);
        std::vector<uint8_t> buf(kGuard + size_t{pitch} * rows + kGuard, kUntouched);
        convert_frame(pic.src, buf.data() + kGuard, sign * static_cast<int32_t>(pitch), rows,
                      type | mode_flag(mode), nullptr);
        ASSERT_EQ(std::vector<uint8_t>(kGuard, kUntouched),
                  std::vector<uint8_t>(buf.begin(), buf.begin() + kGuard));
        ASSERT_EQ(std::vector<uint8_t>(kGuard, kUntouched),
                  std::vector<uint8_t>(buf.end() - kGuard, buf.end()));
        // Each row holds the whole pixels of the wide copy's row that fit.
        const uint32_t pixel = (mode == 3 || mode == 4 || mode == 5) ? 2 * bpp : bpp;
        const uint32_t kept = pitch / pixel * pixel;
        for (uint32_t y = 0; y < rows; ++y) {
          const uint8_t* got = buf.data() + kGuard + size_t{y} * pitch;
          const uint8_t* want = wide.data() + size_t{y} * 2 * pitch;
          ASSERT_EQ(0, std::memcmp(got, want, kept)) << "row " << y;
          ASSERT_EQ(std::vector<uint8_t>(pitch - kept, kUntouched),
                    std::vector<uint8_t>(got + kept, got + pitch));
        }
      }
    }
  }
  // A planar copy keeps to its planes as well.
  std::vector<uint8_t> planar(kGuard + 8 * 6 + 2 * 4 * 3 + kGuard, kUntouched);
  convert_frame(pic.src, planar.data() + kGuard, 8, 6, SURFACE_YV12, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(kGuard, kUntouched),
            std::vector<uint8_t>(planar.end() - kGuard, planar.end()));
  EXPECT_EQ(pic.at(0, 7, 5), planar[kGuard + 5 * 8 + 7]);
  // Nothing fits a row of no bytes.
  std::vector<uint8_t> none(64, kUntouched);
  convert_frame(pic.src, none.data(), 0, 1, SURFACE_XRGB32, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(64, kUntouched), none);
}

TEST(Layout, Mode6TakesEachSourceRowsChromaAndAlternatesTheDither) {
  // Mode 6 converts source rows 0, 2, 4, ... to the same destination rows.
  // Its row i must look like row 2i converted on its own (its own chroma
  // row i), dithered with the even pattern for even i and the odd one for
  // odd i. A picture whose odd luma rows repeat the even ones gives both
  // patterns of every converted row with mode 0.
  std::mt19937 rng(23);
  TestPicture pic(18, 12, false);
  pic.randomize(rng);
  TestPicture twin(18, 12, false);
  twin.plane[1] = pic.plane[1];
  twin.plane[2] = pic.plane[2];
  for (uint32_t y = 0; y < 12; ++y) {
    for (uint32_t x = 0; x < 18; ++x) twin.at(0, x, y) = pic.at(0, x, y & ~1u);
  }
  const uint32_t pitch = 18 * 2;
  std::vector<uint8_t> plain(pitch * 12), mode6(pitch * 12, kUntouched);
  convert_frame(twin.src, plain.data(), pitch, 12, SURFACE_RGB565, nullptr);
  convert_frame(pic.src, mode6.data(), pitch, 12, SURFACE_RGB565 | mode_flag(6), nullptr);
  for (uint32_t i = 0; i < 6; ++i) {
    const uint32_t same_pattern =
        2 * i + (i & 1);  // twin row with source row 2i's luma and i's parity
    EXPECT_EQ(0,
              std::memcmp(mode6.data() + 2 * i * pitch, plain.data() + same_pattern * pitch, pitch))
        << i;
    EXPECT_EQ(std::vector<uint8_t>(pitch, kUntouched),
              std::vector<uint8_t>(mode6.begin() + (2 * i + 1) * pitch,
                                   mode6.begin() + (2 * i + 2) * pitch));
  }
}

}  // namespace
}  // namespace lumo
