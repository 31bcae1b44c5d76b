/*
 * Checks present_buffer_clear, which fills the picture area of a buffer with each surface type's
 * black, by clearing memory pre-filled with a guard byte and comparing every byte. expect_rows
 * walks all of the memory, so any write past a row's width, below the last row or into the spare
 * bytes of the pitch shows up as a changed guard byte. The planar test works out its own expected
 * bytes, because YV12 adds two half-resolution chroma planes after the luma rows.
 */
#include <gtest/gtest.h>

#include <vector>

#include "lumo/lumo_convert.h"
#include "platform/present_buffer.h"

namespace lumo {
namespace {

constexpr uint8_t kGuard = 0xA5;

// Every byte of a row that lies within `bytes` must equal what `expected`
// gives for its offset; every other byte keeps the guard.
void expect_rows(const std::vector<uint8_t>& mem, int32_t pitch, uint32_t rows, size_t bytes,
                 uint8_t (*expected)(size_t)) {
  for (size_t i = 0; i < mem.size(); ++i) {
    // Example with pitch 28, 3 rows and 20 bytes: byte 47 is row 1, column 19 and must be cleared;
    // byte 48 is column 20 and byte 84 is row 3, so both must keep the guard.
    const size_t row = i / size_t(pitch), col = i % size_t(pitch);
    const uint8_t want = row < rows && col < bytes ? expected(col) : kGuard;
    ASSERT_EQ(mem[i], want) << "row " << row << " byte " << col;
  }
}

TEST(PresentClear, RgbLayoutsBecomeZeroWithinTheirWidth) {
  for (uint32_t type = 0; type <= 12; ++type) {
    SCOPED_TRACE(type);
    const uint32_t bytes = surface_type_bytes(type);
    // Four rows of 28 bytes, of which only 3 are cleared: the last row and the 8 bytes past five
    // 4-byte pixels must stay untouched.
    const int32_t pitch = 5 * 4 + 8;
    std::vector<uint8_t> mem(size_t(pitch) * 4, kGuard);
    present_buffer_clear(mem.data(), type, pitch, 5, 3);
    expect_rows(mem, pitch, 3, 5 * bytes, [](size_t) -> uint8_t { return 0; });
  }
}

TEST(PresentClear, PackedYuvPairsStopAtAnOddWidth) {
  const int32_t pitch = 16;
  std::vector<uint8_t> mem(size_t(pitch) * 3, kGuard);
  present_buffer_clear(mem.data(), SURFACE_YUY2, pitch, 5, 2);
  // YUY2 puts luma on even bytes and chroma on odd ones, and UYVY the reverse; a width of 5 gives
  // exactly 10 written bytes per row, which includes the fifth pixel's two bytes.
  expect_rows(mem, pitch, 2, 10, [](size_t i) -> uint8_t { return i % 2 ? 0x80 : 0x00; });
  std::fill(mem.begin(), mem.end(), kGuard);
  present_buffer_clear(mem.data(), SURFACE_UYVY, pitch, 5, 2);
  expect_rows(mem, pitch, 2, 10, [](size_t i) -> uint8_t { return i % 2 ? 0x00 : 0x80; });
}

TEST(PresentClear, PlanarLumaAndBothChromaPlanes) {
  struct Case {
    uint32_t width, height;
  } cases[] = {{6, 4}, {5, 3}, {7, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const int32_t pitch = 9;  // odd: the chroma pitch rounds up
    const size_t chroma_pitch = LUMO_YV12_CHROMA_PITCH(uint32_t(pitch));
    const size_t chroma_rows = LUMO_YV12_CHROMA_ROWS(c.height);
    const size_t luma_size = size_t(pitch) * c.height;
    // The 16 guard bytes after the second chroma plane catch any write beyond it.
    std::vector<uint8_t> mem(luma_size + 2 * chroma_pitch * chroma_rows + 16, kGuard);
    present_buffer_clear(mem.data(), SURFACE_YV12, pitch, c.width, c.height);
    for (size_t i = 0; i < mem.size(); ++i) {
      uint8_t want = kGuard;
      if (i < luma_size) {
        if (i % pitch < c.width) want = 16;
      } else if (i < luma_size + 2 * chroma_pitch * chroma_rows) {
        // Both chroma planes fall in this branch: with width 5, the first (5 + 1) / 2 = 3 columns
        // of each chroma row hold 128, and the rest of the chroma pitch keeps the guard.
        if ((i - luma_size) % chroma_pitch < (c.width + 1) / 2) want = 128;
      }
      ASSERT_EQ(mem[i], want) << "byte " << i;
    }
  }
}

TEST(PresentClear, NothingForEmptyOrUnknown) {
  std::vector<uint8_t> mem(64, kGuard);
  // Zero width, zero height, the unknown type 16, a negative pitch and a null pointer must each
  // leave every byte as it was.
  present_buffer_clear(mem.data(), SURFACE_XRGB32, 16, 0, 4);
  present_buffer_clear(mem.data(), SURFACE_XRGB32, 16, 4, 0);
  present_buffer_clear(mem.data(), 16, 16, 4, 4);
  present_buffer_clear(mem.data(), SURFACE_YV12, -16, 4, 2);
  present_buffer_clear(nullptr, SURFACE_XRGB32, 16, 4, 4);
  for (uint8_t b : mem) ASSERT_EQ(b, kGuard);
}

}  // namespace
}  // namespace lumo
