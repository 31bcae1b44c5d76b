// Streams from the encoder decode, with the project's decoder, to pictures
// close to their sources.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "encoder/gen2/gen2_frame_decoder.h"
#include "encoder/gen2/video_encoder.h"
#include "gen2/gen2_decoder.h"
#include "test_pictures.h"

namespace lumo::enc::gen2 {
namespace {

TEST(VideoRoundTrip, KeyFrameOfNaturalPicture) {
  const Picture pic = test::scene(320, 240, 0, 0, 0);
  VideoSettings vs;
  vs.width = 320;
  vs.height = 240;
  Gen2FrameDecoder dec('h', 0, 320, 240);
  VideoEncoder enc(vs, &dec);
  bool key = false;
  const std::vector<uint8_t> rec = enc.encode(pic, false, &key);
  EXPECT_TRUE(key);
  Gen2FrameDecoder check('h', 0, 320, 240);
  DecodedPlanes d;
  ASSERT_TRUE(check.decode(rec, true, &d));
  const double psnr = test::luma_psnr(pic, d.plane[0], d.pitch[0]);
  std::printf("key frame: q %d, %zu bytes, %.2f dB, threshold %u\n", enc.base_quantizer(),
              rec.size(), psnr, enc.last_stats().threshold);
  EXPECT_GE(psnr, 36.0);
}

}  // namespace
}  // namespace lumo::enc::gen2

namespace lumo::enc::gen2 {
namespace {

struct ClipResult {
  double key_psnr = 0, inter_psnr_min = 99, inter_psnr_avg = 0;
  size_t key_bytes = 0, inter_bytes = 0;
  uint32_t inter_frames = 0;
};

// Encodes a panning clip and decodes it independently of the encoder.
ClipResult run_clip(uint32_t w, uint32_t h, char version, uint32_t slices_code, uint32_t frames,
                    uint32_t threads, std::vector<std::vector<uint8_t>>* decoded = nullptr,
                    bool print = true, bool float_mode = false) {
  VideoSettings vs;
  vs.float_mode = float_mode;
  vs.width = w;
  vs.height = h;
  vs.version = version;
  vs.slices_code = slices_code;
  Gen2FrameDecoder follow(version, slices_code, w, h);
  VideoEncoder enc(vs, &follow);
  Gen2FrameDecoder check(version, slices_code, w, h, threads);
  ClipResult r;
  for (uint32_t f = 0; f < frames; ++f) {
    const Picture pic = test::scene(w, h, 1.5 * f, 0.5 * f, f / 20.0);
    bool key = false;
    const std::vector<uint8_t> rec = enc.encode(pic, false, &key);
    DecodedPlanes d;
    EXPECT_TRUE(check.decode(rec, key, &d));
    check.commit();
    const double p = test::luma_psnr(pic, d.plane[0], d.pitch[0]);
    if (decoded) {
      std::vector<uint8_t> dump;
      for (uint32_t y = 0; y < h; ++y)
        dump.insert(dump.end(), d.plane[0] + y * d.pitch[0], d.plane[0] + y * d.pitch[0] + w);
      for (int pl = 1; pl < 3; ++pl)
        for (uint32_t y = 0; y < (h + 1) / 2; ++y)
          dump.insert(dump.end(), d.plane[pl] + y * d.pitch[pl],
                      d.plane[pl] + y * d.pitch[pl] + (w + 1) / 2);
      decoded->push_back(std::move(dump));
    }
    const FrameStats& st = enc.last_stats();
    if (print)
      std::printf("frame %u %s %6zu bytes %.2f dB  intra %u skip %u motion %u residual %u thr %u\n",
                  f, key ? "key" : "   ", rec.size(), p, st.intra, st.skip, st.motion, st.residual,
                  st.threshold);
    if (key) {
      r.key_psnr = p;
      r.key_bytes = rec.size();
    } else {
      r.inter_psnr_min = std::min(r.inter_psnr_min, p);
      r.inter_psnr_avg += p;
      r.inter_bytes += rec.size();
      ++r.inter_frames;
    }
  }
  if (r.inter_frames) r.inter_psnr_avg /= r.inter_frames;
  return r;
}

TEST(VideoRoundTrip, InterFramesOfMovingClipStayCloseAtAFractionOfTheSize) {
  const ClipResult r = run_clip(320, 240, 'h', 0, 12, 1);
  ASSERT_GT(r.inter_frames, 0u);
  EXPECT_GE(r.key_psnr, 36.0);
  EXPECT_GE(r.inter_psnr_min, r.key_psnr - 1.5);
  EXPECT_LT(r.inter_bytes / r.inter_frames, r.key_bytes / 2);
}

}  // namespace
}  // namespace lumo::enc::gen2

namespace lumo::enc::gen2 {
namespace {

// Every slice layout: the slice offsets must let each slice be decoded on
// its own thread with the same result as one call over all slices.
TEST(VideoRoundTrip, SliceLayoutsDecodeAloneAndTogetherAlike) {
  struct Case {
    uint32_t w, h;
    char version;
    uint32_t code;
  } cases[] = {{320, 240, 'h', 0}, {352, 288, 'h', 3}, {176, 100, 'g', 0}, {90, 50, 'h', 1},
               {640, 360, 'i', 2}, {200, 170, 'h', 1}, {40, 16, 'h', 0},   {18, 9, 'g', 0}};
  for (const Case& c : cases) {
    std::vector<std::vector<uint8_t>> one, many;
    const ClipResult r1 = run_clip(c.w, c.h, c.version, c.code, 4, 1, &one, false);
    run_clip(c.w, c.h, c.version, c.code, 4, 8, &many, false);
    ASSERT_EQ(one.size(), many.size());
    for (size_t f = 0; f < one.size(); ++f)
      EXPECT_TRUE(one[f] == many[f])
          << c.w << "x" << c.h << " " << c.version << c.code << " frame " << f;
    EXPECT_GE(r1.key_psnr, 36.0) << c.w << "x" << c.h;
    // In a picture of 16 rows or fewer no vector can move vertically, so the
    // inter frames of this clip, which moves down, rest on residuals alone
    // and one macroblock's choice moves the picture's PSNR by decibels.
    if (c.h > 16) {
      EXPECT_GE(r1.inter_psnr_min, r1.key_psnr - 1.5) << c.w << "x" << c.h;
    }
  }
}

// A record must give every slice of the decoder's table an offset into its
// slice data: header words, then slice 0 from byte 8 (up to two slices) or
// 4 x S, each later slice at or after the one before.
void expect_slice_offsets(const std::vector<uint8_t>& record, const lumo::gen2::SliceTable& table) {
  auto word = [&](size_t at) {
    return static_cast<uint32_t>(record[at] | record[at + 1] << 8 | record[at + 2] << 16 |
                                 record[at + 3] << 24);
  };
  const uint32_t data_start = table.slice_count <= 2 ? 8 : 4 * table.slice_count;
  ASSERT_GE(record.size(), data_start);
  uint32_t previous = data_start;
  for (uint32_t s = 1; s < table.slice_count; ++s) {
    const uint32_t offset = word(4 * s);
    EXPECT_GE(offset, previous) << "slice " << s;
    EXPECT_LE(offset, record.size()) << "slice " << s;
    EXPECT_EQ(offset % 4, 0u) << "slice " << s;
    previous = offset;
  }
}

// Version f gives a picture of 32 rows two slices, the second one empty: the
// record still needs the empty slice's offset, and threads that decode the
// slices apart agree with one that decodes both.
TEST(VideoRoundTrip, VersionFPictureOf32RowsKeepsTheDecodersEmptySecondSlice) {
  const uint32_t w = 96, h = 32;
  lumo::gen2::SliceTable table;
  lumo::gen2::compute_slice_table('f', 0, w, h, &table);
  ASSERT_EQ(table.slice_count, 2u);
  VideoSettings vs;
  vs.width = w;
  vs.height = h;
  vs.version = 'f';
  Gen2FrameDecoder follow('f', 0, w, h);
  VideoEncoder enc(vs, &follow);
  Gen2FrameDecoder one('f', 0, w, h), two('f', 0, w, h, 2);
  for (uint32_t f = 0; f < 3; ++f) {
    const Picture pic = test::scene(w, h, 1.5 * f, 0.5 * f, f / 20.0);
    bool key = false;
    const std::vector<uint8_t> rec = enc.encode(pic, false, &key);
    expect_slice_offsets(rec, table);
    DecodedPlanes a, b;
    ASSERT_TRUE(one.decode(rec, key, &a));
    ASSERT_TRUE(two.decode(rec, key, &b));
    one.commit();
    two.commit();
    EXPECT_GE(test::luma_psnr(pic, a.plane[0], a.pitch[0]), 36.0) << "frame " << f;
    for (uint32_t y = 0; y < h; ++y)
      EXPECT_EQ(0, std::memcmp(a.plane[0] + y * a.pitch[0], b.plane[0] + y * b.pitch[0], w))
          << "frame " << f << " row " << y;
  }
}

TEST(VideoRoundTrip, AlphaPlaneFollowsItsSourceInBothModes) {
  for (const bool float_mode : {false, true}) {
    VideoSettings vs;
    vs.width = 160;
    vs.height = 96;
    vs.alpha = true;
    vs.float_mode = float_mode;
    Gen2FrameDecoder follow('h', 1u << 20, vs.width, vs.height);
    VideoEncoder enc(vs, &follow);
    Gen2FrameDecoder check('h', 1u << 20, vs.width, vs.height);
    for (uint32_t f = 0; f < 3; ++f) {
      const Picture pic = test::scene(vs.width, vs.height, 2.0 * f, 0, f / 10.0, true);
      bool key = false;
      const std::vector<uint8_t> rec = enc.encode(pic, false, &key);
      DecodedPlanes d;
      ASSERT_TRUE(check.decode(rec, key, &d));
      check.commit();
      ASSERT_NE(d.plane[3], nullptr);
      std::vector<uint8_t> alpha;
      for (uint32_t y = 0; y < vs.height; ++y)
        alpha.insert(alpha.end(), d.plane[3] + y * d.pitch[3],
                     d.plane[3] + y * d.pitch[3] + vs.width);
      EXPECT_GE(test::psnr(pic.a, alpha), 34.0)
          << "frame " << f << (float_mode ? " float" : " int");
      EXPECT_GE(test::luma_psnr(pic, d.plane[0], d.pitch[0]), 36.0)
          << "frame " << f << (float_mode ? " float" : " int");
    }
  }
}

}  // namespace
}  // namespace lumo::enc::gen2

namespace lumo::enc::gen2 {
namespace {

TEST(VideoRoundTrip, FloatingModeKeyAndInterFrames) {
  struct Case {
    uint32_t w, h;
    uint32_t code;
  } cases[] = {{320, 240, 0}, {200, 170, 1}};
  for (const Case& c : cases) {
    std::vector<std::vector<uint8_t>> one, many;
    const ClipResult r = run_clip(c.w, c.h, 'h', c.code, 8, 1, &one, c.w == 320, true);
    run_clip(c.w, c.h, 'h', c.code, 8, 8, &many, false, true);
    EXPECT_GE(r.key_psnr, 36.0) << c.w << "x" << c.h;
    EXPECT_GE(r.inter_psnr_min, r.key_psnr - 1.5) << c.w << "x" << c.h;
    EXPECT_LT(r.inter_bytes / r.inter_frames, r.key_bytes / 2) << c.w << "x" << c.h;
    ASSERT_EQ(one.size(), many.size());
    for (size_t f = 0; f < one.size(); ++f)
      EXPECT_TRUE(one[f] == many[f]) << c.w << "x" << c.h << " frame " << f;
  }
}

}  // namespace
}  // namespace lumo::enc::gen2

namespace lumo::enc::gen2 {
namespace {

// Sharp edges on the block grid get their edge bits; the arrays are coded at
// the start of the first slice and the picture still decodes.
TEST(VideoRoundTrip, EdgeArraysForGridAlignedEdges) {
  const uint32_t w = 128, h = 96;
  Picture pic;
  pic.allocate(w, h, false);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      pic.y[y * w + x] =
          static_cast<uint8_t>((x >= 64) != (y >= 40) ? 200 + (x + y) % 7 : 40 + (x * y) % 5);
  VideoSettings vs;
  vs.width = w;
  vs.height = h;
  Gen2FrameDecoder follow('h', 0, w, h);
  VideoEncoder enc(vs, &follow);
  bool key = false;
  const std::vector<uint8_t> rec = enc.encode(pic, false, &key);
  EXPECT_NE(rec[2] & 0x1, 0) << "edge arrays coded";
  // The flags that turn edge filtering off would drop the arrays unread.
  EXPECT_EQ(rec[1] & 0xC0, 0) << "edge filter kept on";
  Gen2FrameDecoder check('h', 0, w, h);
  DecodedPlanes d;
  ASSERT_TRUE(check.decode(rec, true, &d));
  EXPECT_GE(test::luma_psnr(pic, d.plane[0], d.pitch[0]), 36.0);
}

}  // namespace
}  // namespace lumo::enc::gen2

namespace lumo::enc::gen2 {
namespace {

double picture_error(const Picture& pic, const DecodedPlanes& d) {
  const std::vector<uint8_t>* src[3] = {&pic.y, &pic.u, &pic.v};
  double e = 0;
  for (int p = 0; p < 3; ++p) {
    const uint32_t div = p ? 2 : 1;
    const uint32_t w = (pic.width + div - 1) / div, h = (pic.height + div - 1) / div;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const int diff = (*src[p])[y * w + x] - d.plane[p][y * d.pitch[p] + x];
        e += diff * diff;
      }
  }
  return e;
}

// Block-edge filtering is on or off per frame, whichever leaves the decoded
// picture closer to its source: off at high quality, where the filter blurs
// detail, and on at low quality, where it hides block edges.
TEST(VideoRoundTrip, EdgeFilterIsOnOrOffWhicheverErrsLess) {
  constexpr uint32_t kEdgeFlags = 0xC0;  // frame flags 14 and 15, in the second byte
  const uint32_t w = 192, h = 128;
  for (int quality : {20, 95}) {
    SCOPED_TRACE(quality);
    VideoSettings vs;
    vs.width = w;
    vs.height = h;
    vs.quality = quality;
    Gen2FrameDecoder follow('h', 0, w, h);
    VideoEncoder enc(vs, &follow);
    Gen2FrameDecoder check('h', 0, w, h);
    uint32_t frames_off = 0;
    for (uint32_t f = 0; f < 4; ++f) {
      const Picture pic = test::scene(w, h, 1.5 * f, 0.5 * f, f / 20.0);
      bool key = false;
      std::vector<uint8_t> rec = enc.encode(pic, false, &key);
      const uint8_t chosen = rec[1];
      EXPECT_EQ(chosen & kEdgeFlags, enc.last_stats().edge_filter_off >> 8);
      frames_off += (chosen & kEdgeFlags) != 0;
      DecodedPlanes d;
      for (uint32_t off : {0x00u, 0x40u, 0x80u, 0xC0u}) {
        rec[1] = static_cast<uint8_t>((chosen & ~kEdgeFlags) | off);
        ASSERT_TRUE(check.decode(rec, key, &d));
        const double e = picture_error(pic, d);
        rec[1] = chosen;
        ASSERT_TRUE(check.decode(rec, key, &d));
        EXPECT_LE(picture_error(pic, d), e) << "frame " << f << ", edge flags " << off;
      }
      check.commit();
    }
    if (quality == 20) {
      EXPECT_LT(frames_off, 4u);
    } else {
      EXPECT_GT(frames_off, 0u);
    }
  }
}

}  // namespace
}  // namespace lumo::enc::gen2
