// Pixel values of every destination layout.
#include <gtest/gtest.h>

#include <cstring>

#include "convert/converter_set.h"
#include "test_picture.h"

namespace lumo {
namespace {

using test::TestPicture;

constexpr uint32_t kW = 38;  // vector steps plus a scalar tail
constexpr uint32_t kH = 4;

std::vector<uint8_t> convert_flat(uint8_t y, uint8_t cb, uint8_t cr, uint32_t flags, uint32_t bpp,
                                  int alpha = -1, uint32_t working_flags = 0) {
  TestPicture pic(kW, kH, alpha >= 0);
  pic.fill(y, cb, cr, static_cast<uint8_t>(alpha < 0 ? 0 : alpha));
  pic.src.working_flags = working_flags;
  std::vector<uint8_t> dest(kW * kH * bpp, 0xEE);
  convert_frame(pic.src, dest.data(), static_cast<int32_t>(kW * bpp), kH, flags, nullptr);
  return dest;
}

// Every pixel of the buffer equals the first; returns it.
std::vector<uint8_t> uniform_pixel(const std::vector<uint8_t>& dest, uint32_t bpp) {
  std::vector<uint8_t> first(dest.begin(), dest.begin() + bpp);
  for (size_t i = 0; i < dest.size(); i += bpp) {
    EXPECT_EQ(0, std::memcmp(dest.data() + i, first.data(), bpp)) << "pixel " << i / bpp;
  }
  return first;
}

struct ColourCase {
  uint8_t y, cb, cr;
  uint8_t r, g, b;
};

TEST(Colour, StudioRangeTo32Bit) {
  const ColourCase cases[] = {
      {16, 128, 128, 0, 1, 0},
      {235, 128, 128, 254, 255, 254},
      {128, 128, 128, 130, 131, 129},
      {255, 128, 255, 255, 176, 255},  // red saturates instead of wrapping
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "Y " << int(c.y) << " Cb " << int(c.cb) << " Cr " << int(c.cr));
    const auto xrgb = uniform_pixel(convert_flat(c.y, c.cb, c.cr, SURFACE_XRGB32, 4), 4);
    EXPECT_EQ(std::vector<uint8_t>({c.b, c.g, c.r, 0}), xrgb);
    const auto xbgr = uniform_pixel(convert_flat(c.y, c.cb, c.cr, SURFACE_XBGR32, 4), 4);
    EXPECT_EQ(std::vector<uint8_t>({c.r, c.g, c.b, 0}), xbgr);
    const auto bgr = uniform_pixel(convert_flat(c.y, c.cb, c.cr, SURFACE_BGR24, 3), 3);
    EXPECT_EQ(std::vector<uint8_t>({c.b, c.g, c.r}), bgr);
    const auto rgb = uniform_pixel(convert_flat(c.y, c.cb, c.cr, SURFACE_RGB24, 3), 3);
    EXPECT_EQ(std::vector<uint8_t>({c.r, c.g, c.b}), rgb);
  }
}

TEST(Colour, FullRangeTo32Bit) {
  if (!(lumo_cpu_features() & LUMO_CPU_SSE2))
    GTEST_SKIP() << "full range needs SSE2 (LUMO_CPU_MASK)";
  const ColourCase cases[] = {
      {0, 128, 128, 0, 0, 0},
      {255, 128, 128, 255, 255, 255},
      {128, 0, 255, 255, 81, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "Y " << int(c.y) << " Cb " << int(c.cb) << " Cr " << int(c.cr));
    // The file's full-range bit arrives through the working flags.
    const auto px =
        uniform_pixel(convert_flat(c.y, c.cb, c.cr, SURFACE_XRGB32, 4, -1, COPY_FULL_RANGE), 4);
    EXPECT_EQ(std::vector<uint8_t>({c.b, c.g, c.r, 0}), px);
    const auto pa =
        uniform_pixel(convert_flat(c.y, c.cb, c.cr, SURFACE_ABGR32 | COPY_FULL_RANGE, 4, 77), 4);
    EXPECT_EQ(std::vector<uint8_t>({c.r, c.g, c.b, 77}), pa);
  }
}

TEST(Colour, AlphaTypesAndTheirFallbacks) {
  // Y 128 grey: 12-bit channels 2083, 2103, 2078 before dither.
  struct Case {
    uint32_t type;
    uint32_t bpp;
    int alpha;            // -1: no alpha plane
    uint32_t alpha_bits;  // expected alpha field of the first pixel
    uint32_t alpha_mask;
  };
  const Case cases[] = {
      {SURFACE_ARGB32, 4, 200, 200u << 24, 0xFF000000u},
      {SURFACE_ARGB32, 4, -1, 0, 0xFF000000u},
      {SURFACE_ABGR32, 4, 13, 13u << 24, 0xFF000000u},
      {SURFACE_ARGB4444, 2, 0xB7, 0xBu << 12, 0xF000u},
      {SURFACE_ARGB4444, 2, -1, 0, 0xF000u},
      {SURFACE_ARGB1555, 2, 0x80, 1u << 15, 0x8000u},
      {SURFACE_ARGB1555, 2, 0x7F, 0, 0x8000u},
      {SURFACE_ARGB1555, 2, -1, 0, 0x8000u},
      {SURFACE_XRGB1555, 2, 0xFF, 0, 0x8000u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " alpha " << c.alpha);
    const auto dest = convert_flat(128, 128, 128, c.type, c.bpp, c.alpha);
    for (size_t i = 0; i < dest.size(); i += c.bpp) {
      uint32_t v = 0;
      std::memcpy(&v, dest.data() + i, c.bpp);
      ASSERT_EQ(c.alpha_bits, v & c.alpha_mask) << "pixel " << i / c.bpp;
    }
  }
  // The colour bits are those of the plain layout: grey 130, 131, 129.
  const auto argb = convert_flat(128, 128, 128, SURFACE_ARGB32, 4, 200);
  EXPECT_EQ(std::vector<uint8_t>({129, 131, 130, 200}),
            std::vector<uint8_t>(argb.begin(), argb.begin() + 4));
}

uint16_t word(const std::vector<uint8_t>& d, uint32_t x, uint32_t y) {
  return static_cast<uint16_t>(d[(y * kW + x) * 2] | d[(y * kW + x) * 2 + 1] << 8);
}

TEST(Colour, DitherOf565OnFlatGreyRepeatsEveryTwoPixels) {
  // Y = Cb = Cr = 128: 12-bit red 2083, green 2103, blue 2078; the offsets of
  // the 2 x 2 pattern lift red to 17 only at (odd, odd) and green to 33
  // everywhere but (even, even).
  const auto d = convert_flat(128, 128, 128, SURFACE_RGB565, 2);
  const uint16_t expect[2][2] = {{16 << 11 | 32 << 5 | 16, 16 << 11 | 33 << 5 | 16},
                                 {16 << 11 | 33 << 5 | 16, 17 << 11 | 33 << 5 | 16}};
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x)
      ASSERT_EQ(expect[y & 1][x & 1], word(d, x, y)) << x << "," << y;
  }
  uniform_pixel(convert_flat(128, 128, 128, SURFACE_XRGB32, 4), 4);
}

TEST(Colour, PackedLayoutsPlaceEachChannel) {
  // Pixel (0, 0) carries no dither. 12-bit channels: grey Y 128 gives
  // (2083, 2103, 2078); Y 255, Cr 255 gives (4095, 2817, 4095).
  struct Case {
    uint32_t type;
    uint32_t grey;
    uint32_t magenta;
  };
  const Case cases[] = {
      {SURFACE_RGB332, 4 | 4 << 3 | 2 << 6, 7 | 5 << 3 | 3 << 6},
      {SURFACE_ARGB4444, 0x888, 0xFBF},
      {SURFACE_ARGB1555, 0x4210, 0x7EDF},
      {SURFACE_XRGB1555, 0x4210, 0x7EDF},
      {SURFACE_RGB565, 16 << 11 | 32 << 5 | 16, 0xFD9F},
      {SURFACE_RGB655, 0x8210, 0xFEDF},
      {SURFACE_RGB664, 0x8208, 0xFECF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type);
    const uint32_t bpp = c.type == SURFACE_RGB332 ? 1 : 2;
    auto first = [&](const std::vector<uint8_t>& d) {
      return bpp == 1 ? d[0] : uint32_t{d[0]} | d[1] << 8;
    };
    EXPECT_EQ(c.grey, first(convert_flat(128, 128, 128, c.type, bpp)));
    EXPECT_EQ(c.magenta, first(convert_flat(255, 128, 255, c.type, bpp)));
  }
}

TEST(Colour, PackedYuvCarriesThePairsChroma) {
  TestPicture pic(5, 2, false);  // odd width: the last pixel is half a pair
  for (uint32_t x = 0; x < 5; ++x) pic.at(0, x, 0) = static_cast<uint8_t>(10 + x);
  for (uint32_t c = 0; c < 3; ++c) {
    pic.at(LUMO_PLANE_CB, c, 0) = static_cast<uint8_t>(100 + c);
    pic.at(LUMO_PLANE_CR, c, 0) = static_cast<uint8_t>(200 + c);
  }
  std::vector<uint8_t> d(10 * 2, 0xEE);
  convert_frame(pic.src, d.data(), 10, 2, SURFACE_YUY2, nullptr);
  EXPECT_EQ(std::vector<uint8_t>({10, 100, 11, 200, 12, 101, 13, 201, 14, 102}),
            std::vector<uint8_t>(d.begin(), d.begin() + 10));
  convert_frame(pic.src, d.data(), 10, 2, SURFACE_UYVY, nullptr);
  EXPECT_EQ(std::vector<uint8_t>({100, 10, 200, 11, 101, 12, 201, 13, 102, 14}),
            std::vector<uint8_t>(d.begin(), d.begin() + 10));
  // Width doubled: each pixel becomes a pair with its own luma twice.
  std::vector<uint8_t> w(20 * 2, 0xEE);
  convert_frame(pic.src, w.data(), 20, 2,
                SURFACE_YUY2 | (COPY_MODE_WIDTH_DOUBLED << COPY_MODE_SHIFT), nullptr);
  EXPECT_EQ(std::vector<uint8_t>({10, 100, 10, 200, 11, 100, 11, 200, 12, 101, 12, 201}),
            std::vector<uint8_t>(w.begin(), w.begin() + 12));
}

TEST(Colour, ChromaSwapGreyScaleAndShowAlpha) {
  // Strong red: Cr high. Swapped, the same samples read as strong blue.
  const auto red = uniform_pixel(convert_flat(128, 128, 255, SURFACE_XRGB32, 4), 4);
  EXPECT_GT(red[2], red[0]);
  const auto swapped =
      uniform_pixel(convert_flat(128, 255, 128, SURFACE_XRGB32 | COPY_SWAP_CHROMA, 4), 4);
  EXPECT_EQ(red, swapped);
  // The working flags' swap bit counts too.
  EXPECT_EQ(red,
            uniform_pixel(convert_flat(128, 255, 128, SURFACE_XRGB32, 4, -1, COPY_SWAP_CHROMA), 4));

  const auto grey = uniform_pixel(convert_flat(128, 0, 255, SURFACE_XRGB32 | COPY_GRAYSCALE, 4), 4);
  EXPECT_EQ(std::vector<uint8_t>({129, 131, 130, 0}), grey);

  // Show alpha: the alpha plane as luma, the luma as alpha.
  const auto shown =
      uniform_pixel(convert_flat(16, 128, 128, SURFACE_ARGB32 | COPY_SHOW_ALPHA, 4, 235), 4);
  EXPECT_EQ(std::vector<uint8_t>({254, 255, 254, 16}), shown);
  // Without an alpha plane the picture is shown normally.
  const auto normal =
      uniform_pixel(convert_flat(16, 128, 128, SURFACE_XRGB32 | COPY_SHOW_ALPHA, 4), 4);
  EXPECT_EQ(std::vector<uint8_t>({0, 1, 0, 0}), normal);
}

TEST(Colour, NoConverterLeavesTheBufferUntouched) {
  // Full range is converted only to 32-bit layouts.
  for (uint32_t type : {0u, 1u, 2u, 7u, 10u, 13u, 15u}) {
    SCOPED_TRACE(type);
    const auto d = convert_flat(128, 0, 255, type, 4, -1, COPY_FULL_RANGE);
    EXPECT_EQ(std::vector<uint8_t>(d.size(), 0xEE), d);
  }
  // A processor without the vector features gets no converter.
  EXPECT_EQ(RowKind::kNone, select_converter(SURFACE_XRGB32, false, LUMO_CPU_FILLED).kind);
  EXPECT_EQ(RowKind::kNone, select_converter(SURFACE_XRGB32 | COPY_FULL_RANGE, false,
                                             LUMO_CPU_FILLED | LUMO_CPU_MMX)
                                .kind);
}

}  // namespace
}  // namespace lumo
