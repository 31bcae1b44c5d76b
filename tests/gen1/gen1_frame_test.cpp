// Payload layout of whole frames, split and concurrent calls, damaged data.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "gen1/gen1_decoder.h"
#include "gen1_random_stream.h"
#include "gen1_stream_writer.h"
#include "gen1_test_frame.h"

namespace {

using namespace lumo::gen1;
using namespace lumo::gen1::test;

// Each 8-line block row opens with row() and then gets one fill block per 8 columns. `old` selects
// the old colour coding.
std::vector<uint8_t> fill_plane(uint32_t width, uint32_t height, uint8_t colour, bool old = false) {
  PlaneWriter w(width, old);
  for (uint32_t y = 0; y < height; y += 8) {
    w.row();
    for (uint32_t x = 0; x < width; x += 8) w.fill(colour);
  }
  return w.finish();
}

// Every plane of the output set holds one colour (0xEE: not decoded).
void expect_planes(TestFrame& f, const uint8_t colours[4]) {
  // Only the first and last pixel of each plane are checked, and planes with no buffer are
  // skipped.
  for (int k = 0; k < 4; ++k) {
    if (!f.out(k).buffer) continue;
    const uint32_t w = f.width(k), h = f.height(k);
    EXPECT_EQ(f.at(f.out(k), 0, 0), colours[k]) << "plane " << k;
    EXPECT_EQ(f.at(f.out(k), w - 1, h - 1), colours[k]) << "plane " << k;
  }
}

TEST(Gen1Frame, PayloadLayouts) {
  const uint32_t w = 40, h = 24;  // chroma 24 x 16
  struct Case {
    const char* name;
    bool has_alpha, old;
    uint32_t flags;
    uint8_t want[4];
  };
  const Case cases[] = {
      {"new", false, false, 0, {0x11, 0x22, 0x33, 0}},
      {"new with alpha", true, false, kDecodeAlpha, {0x11, 0x22, 0x33, 0x44}},
      {"alpha present, not asked for", true, false, 0, {0x11, 0x22, 0x33, 0xEE}},
      {"old", false, true, kDecodeOldBitstream, {0x11, 0x22, 0x33, 0}},
      {"new, luma left", true, false, kDecodeSkipLuma | kDecodeAlpha, {0xEE, 0x22, 0x33, 0x44}},
      {"new, chroma left", true, false, kDecodeSkipChroma, {0x11, 0xEE, 0xEE, 0xEE}},
      {"old, luma left", false, true, kDecodeOldBitstream | kDecodeSkipLuma, {0xEE, 0x22, 0x33, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFrame f(w, h, c.has_alpha);
    f.prepare();
    const auto y = fill_plane(f.width(0), f.height(0), 0x11, c.old);
    const auto cr = fill_plane(f.width(1), f.height(1), 0x22, c.old);
    const auto cb = fill_plane(f.width(2), f.height(2), 0x33, c.old);
    // The alpha plane always uses the new colour coding, because only new payloads carry it.
    const auto a = fill_plane(f.width(0), f.height(0), 0x44);
    const auto payload =
        c.old ? old_payload(y, cr, cb) : new_payload(y, cr, cb, c.has_alpha ? &a : nullptr);
    const uint32_t type_flags = c.has_alpha ? kDecodeAlpha : 0;
    // Fills on a fresh map mark every block, so the measure is 100 whenever luma or chroma is
    // decoded and 0 when neither is.
    const bool any = c.want[0] != 0xEE || c.want[1] != 0xEE;
    EXPECT_EQ(f.decode(payload, c.flags, type_flags), any ? 100u : 0u);
    expect_planes(f, c.want);
  }
}

TEST(Gen1Frame, SectionsOutsideTheFrameAreNotDecoded) {
  TestFrame f(16, 16, true);
  f.prepare();
  const auto y = fill_plane(16, 16, 0x11);
  const auto c = fill_plane(8, 8, 0x22);
  const auto a = fill_plane(16, 16, 0x44);
  {
    // The luma length points past the end: luma decodes, chroma does not.
    auto p = new_payload(y, c, c);
    // The first four bytes, which the comment above calls the luma length, are overwritten with a
    // value far beyond the payload.
    p[0] = 0xFF, p[1] = 0xFF, p[2] = 0xFF, p[3] = 0x7F;
    f.decode(p, 0);
    const uint8_t want[4] = {0x11, 0xEE, 0xEE, 0xEE};
    expect_planes(f, want);
  }
  {
    // An alpha length past the end leaves the other planes alone.
    f.prepare();
    auto p = new_payload(y, c, c, &a);
    // In an alpha payload these four bytes are the length that the comment above calls the alpha
    // length.
    p[0] = 0xFF, p[1] = 0xFF, p[2] = 0xFF, p[3] = 0xFF;
    f.decode(p, kDecodeAlpha, kDecodeAlpha);
    const uint8_t want[4] = {0xEE, 0xEE, 0xEE, 0x44};
    expect_planes(f, want);
  }
}

// Output planes of a frame, pitch stripped.
std::vector<uint8_t> planes(TestFrame& f) {
  // Rows of every plane that has a buffer are joined in plane order with the pitch stripped, so
  // frames with different pitches can be compared.
  std::vector<uint8_t> out;
  for (int k = 0; k < 4; ++k) {
    if (!f.out(k).buffer) continue;
    for (uint32_t y = 0; y < f.height(k); ++y) {
      const uint8_t* row = &f.at(f.out(k), 0, y);
      out.insert(out.end(), row, row + f.width(k));
    }
  }
  return out;
}

TEST(Gen1Frame, LumaAndChromaCallsMatchOneCallAlsoConcurrently) {
  struct Case {
    bool alpha, old;
  };
  for (const Case c : {Case{true, false}, Case{false, true}, Case{false, false}}) {
    SCOPED_TRACE(c.old ? "old" : c.alpha ? "alpha" : "new");
    const uint32_t w = 96, h = 64;
    const uint32_t base = c.old ? kDecodeOldBitstream : 0;
    const uint32_t type_flags = c.alpha ? kDecodeAlpha : 0;
    const uint32_t alpha_flag = c.alpha ? kDecodeAlpha : 0;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      // The three frames share the same payload: one takes a single call, one takes a luma call
      // followed by a chroma call, and one runs those two calls on separate threads.
      TestFrame one(w, h, c.alpha), split(w, h, c.alpha), threads(w, h, c.alpha);
      RandomStream gen(seed, false);
      const auto payload = gen.payload(one.fb, c.alpha, c.old);
      for (TestFrame* f : {&one, &split, &threads}) f->prepare();
      const uint32_t m1 = one.decode(payload, base | alpha_flag, type_flags);
      const uint32_t luma_flags = base | kDecodeSkipChroma;
      // Alpha travels with the chroma call, so together the two calls cover every plane of the
      // single call.
      const uint32_t chroma_flags = base | kDecodeSkipLuma | alpha_flag;
      const uint32_t m2 = split.decode(payload, luma_flags, type_flags);
      const uint32_t m3 = split.decode(payload, chroma_flags, type_flags);
      // Concurrent calls share the map, so their skip counts depend on
      // timing; the pictures and the final map do not.
      std::thread a([&] { threads.decode(payload, luma_flags, type_flags); });
      std::thread b([&] { threads.decode(payload, chroma_flags, type_flags); });
      a.join();
      b.join();
      const auto want = planes(one);
      EXPECT_EQ(planes(split), want);
      EXPECT_EQ(planes(threads), want);
      EXPECT_EQ(one.map, split.map);
      EXPECT_EQ(one.map, threads.map);
      // The two split calls share one map, so the single call's measure has to equal the larger of
      // their two measures.
      EXPECT_EQ(m1, std::max(m2, m3));
    }
  }
}

TEST(Gen1Frame, TruncatedFrames) {
  TestFrame full(48, 32);
  RandomStream gen(7, false);
  const auto payload = gen.payload(full.fb, false, false);
  full.prepare();
  full.decode(payload, 0);
  const auto complete = planes(full);
  // This is the 48x32 luma plus the 24x16 Cr plane, the first two planes in the order used by
  // planes().
  const size_t luma_and_cr = 48 * 32 + 24 * 16;
  std::vector<size_t> cuts;
  // Cuts fall every 13 bytes, and one more cut leaves out only the final byte.
  for (size_t cut = 0; cut < payload.size(); cut += 13) cuts.push_back(cut);
  cuts.push_back(payload.size() - 1);
  for (size_t cut : cuts) {
    SCOPED_TRACE(cut);
    TestFrame f(48, 32);
    f.prepare();
    // The prefix alone, so that a read past it is caught by the sanitizers.
    std::vector<uint8_t> prefix(payload.begin(),
                                payload.begin() + static_cast<std::ptrdiff_t>(cut));
    // An empty prefix vector may have no data pointer, so the payload's own start is used, with
    // the end equal to the start.
    const uint8_t* start = prefix.empty() ? payload.data() : prefix.data();
    // The frame is decoded as a key frame, and the measure must stay within 0..100 however short
    // the data is.
    EXPECT_LE(gen1_decode_frame(&f.fb, f.map.data(), f.map_row, start, 1, start + prefix.size(),
                                f.state, 0, 0),
              100u);
    const auto got = planes(f);
    if (cut == 0) {
      // With no data at all, every plane is left untouched.
      EXPECT_EQ(got, std::vector<uint8_t>(got.size(), 0xEE));
    }
    // Missing only the last byte: the planes before the last are whole.
    if (cut == payload.size() - 1) {
      EXPECT_TRUE(std::equal(got.begin(), got.begin() + luma_and_cr, complete.begin()));
    }
  }
}

}  // namespace
