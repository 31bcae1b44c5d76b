// Slice table, the entry's guards and the floating-point control of the
// frame driver.
#include <gtest/gtest.h>

#include <random>
#include <vector>
#include <xmmintrin.h>

#include "base/allocator.h"
#include "base/frame_buffers.h"
#include "gen2/gen2_decoder.h"
#include "lumo/lumo_base.h"

namespace lumo::gen2::test {
namespace {

// end_row is read as a run of slice_count values, copied so a table compares by value with a
// case's list.
std::vector<uint32_t> ends(const SliceTable& t) { return {t.end_row, t.end_row + t.slice_count}; }

TEST(Gen2SliceTable, Versions) {
  struct Case {
    char version;
    uint32_t flags, width, height;
    std::vector<uint32_t> ends;
  };
  const Case cases[] = {
      {'h', 3, 1920, 1080, {160, 320, 448, 576, 704, 832, 960, 1088}},
      {'g', 0, 1280, 704, {352, 704}},
      {'g', 0, 64, 90, {96}},                // H32 < 128: one slice ending at H32
      {'i', 2, 64, 100, {32, 64, 96, 128}},  // four one-row slices
      {'i', 1, 64, 224, {96, 160, 224}},
      {'f', 0, 72, 130, {64, 130}},
      {'f', 0, 64, 32, {32, 32}},  // slice 1 would end where slice 0 does: empty
  };
  for (const Case& c : cases) {
    SliceTable t;
    compute_slice_table(c.version, c.flags, c.width, c.height, &t);
    EXPECT_EQ(ends(t), c.ends) << c.version << " " << c.height;
    // Four bytes plus four per started 32-column group: width 72 gives 4 + 4 * 3 = 16.
    EXPECT_EQ(t.seam_record_size, 4 + 4 * ((c.width + 31) / 32));
  }
  SliceTable t;
  // An unknown version still gives two slices but no seam records.
  compute_slice_table('x', 0, 64, 64, &t);
  EXPECT_EQ(t.slice_count, 2u);
  EXPECT_EQ(t.seam_record_size, 0u);
}

class Gen2Entry : public testing::Test {
 protected:
  void SetUp() override {
    frame_buffers_describe(&fb_, true, 96, 64, 2, false);
    // Allocation sizes its block from the description made first; TearDown frees it.
    block_ = frame_buffers_allocate(&fb_);
    compute_slice_table('h', 0, 96, 64, &table_);
    std::mt19937 rng(5);
    record_.resize(4096);
    // Seed 5 gives the same record bytes, and so the same decoded frame, on every run.
    for (auto& b : record_) b = static_cast<uint8_t>(rng());
    record_[1] &= ~0x20;  // floating mode
  }
  void TearDown() override { lumo_free(block_); }
  uint32_t decode(void* gpu = nullptr, uint32_t selector = 1u << 4) {
    return expand_frame(&fb_, record_.data(), 0, 1, record_.data() + record_.size(), &table_,
                        selector, nullptr, gpu);
  }
  std::vector<uint8_t> luma() const {
    const LumoPlane& p = fb_.planes[1][LUMO_PLANE_Y];
    // Copies pitch times height bytes of luma plane 1, so padding past the width is compared too.
    return {p.buffer, p.buffer + size_t{p.pitch} * fb_.y_height};
  }
  FrameBuffers fb_{};
  void* block_ = nullptr;
  SliceTable table_{};
  std::vector<uint8_t> record_;
};

TEST_F(Gen2Entry, GpuObjectOrEmptyRangeDecodesNothing) {
  int gpu = 0;
  // Any non-null gpu pointer makes the call return 0 without decoding; here it is just an int.
  EXPECT_EQ(decode(&gpu), 0u);
  EXPECT_EQ(decode(nullptr, 0x05), 1u);  // first slice beyond the table
  EXPECT_EQ(decode(nullptr, 0x00), 1u);  // no slices
  // None of the three calls above wrote luma, so the freshly allocated plane must still read as
  // zero.
  EXPECT_EQ(luma(), std::vector<uint8_t>(luma().size(), 0));
  EXPECT_EQ(decode(), 1u);
  EXPECT_NE(luma(), std::vector<uint8_t>(luma().size(), 0));
}

// Floating-mode frames set their own rounding and restore the caller's.
TEST_F(Gen2Entry, FloatingModeIgnoresAndRestoresTheCallersControl) {
  const unsigned saved = _mm_getcsr();
  decode();
  const auto nearest = luma();
  // MXCSR bits 13 and 14 are the rounding control; setting both selects rounding toward zero.
  const unsigned toward_zero = (saved & ~0x6000u) | 0x6000u;
  _mm_setcsr(toward_zero);
  decode();
  const unsigned after = _mm_getcsr();
  // The caller's state is put back before checking, so a failure cannot leave the process rounding
  // toward zero.
  _mm_setcsr(saved);
  EXPECT_EQ(after, toward_zero);
  // Equal output under both caller settings shows the decode chooses its own rounding.
  EXPECT_EQ(luma(), nearest);
}

}  // namespace
}  // namespace lumo::gen2::test
