// Streams from the encoder decode, with the project's decoder, to pictures
// close to their sources.
#include <gtest/gtest.h>

#include <cstdio>

#include "encoder/gen2_frame_decoder.h"
#include "encoder/video_encoder.h"
#include "test_pictures.h"

namespace lumo::enc {
namespace {

// The first frame encoded must come out as a key frame, and a second decoder that never saw the
// encoder must decode it to at least 36 dB.
TEST(VideoRoundTrip, KeyFrameOfNaturalPicture) {
  const Picture pic = test::scene(320, 240, 0, 0, 0);
  VideoSettings vs;
  vs.width = 320;
  vs.height = 240;
  // The encoder tracks its output through this decoder; the separate check decoder below keeps the
  // encoder's own state from hiding a decoding mismatch.
  Gen2FrameDecoder dec('h', 0, 320, 240);
  VideoEncoder enc(vs, &dec);
  bool key = false;
  const std::vector<uint8_t> rec = enc.encode(pic, false, &key);
  EXPECT_TRUE(key);
  Gen2FrameDecoder check('h', 0, 320, 240);
  DecodedPlanes d;
  ASSERT_TRUE(check.decode(rec, true, &d));
  const double psnr = test::luma_psnr(pic, d.plane[0], d.pitch[0]);
  std::printf("key frame: q %d, %zu bytes, %.2f dB, threshold %u\n", enc.base_quantizer(), rec.size(), psnr,
              enc.last_stats().threshold);
  EXPECT_GE(psnr, 36.0);
}

}  // namespace
}  // namespace lumo::enc

namespace lumo::enc {
namespace {

// inter_psnr_min starts at 99 so that the first inter frame replaces it; the key fields keep only
// the last key frame seen.
struct ClipResult {
  double key_psnr = 0, inter_psnr_min = 99, inter_psnr_avg = 0;
  size_t key_bytes = 0, inter_bytes = 0;
  uint32_t inter_frames = 0;
};

// Encodes a panning clip and decodes it independently of the encoder.
ClipResult run_clip(uint32_t w, uint32_t h, char version, uint32_t slices_code, uint32_t frames, uint32_t threads,
                    std::vector<std::vector<uint8_t>>* decoded = nullptr) {
  VideoSettings vs;
  vs.width = w;
  vs.height = h;
  vs.version = version;
  vs.slices_code = slices_code;
  Gen2FrameDecoder follow(version, slices_code, w, h);
  VideoEncoder enc(vs, &follow);
  // Only the check decoder gets the thread count, so the encoder's reference is the same for every
  // thread setting.
  Gen2FrameDecoder check(version, slices_code, w, h, threads);
  ClipResult r;
  for (uint32_t f = 0; f < frames; ++f) {
    const Picture pic = test::scene(w, h, 1.5 * f, 0.5 * f, f / 20.0);
    bool key = false;
    const std::vector<uint8_t> rec = enc.encode(pic, false, &key);
    DecodedPlanes d;
    EXPECT_TRUE(check.decode(rec, key, &d));
    // Committing each decoded frame before the next one is decoded keeps the check decoder in step
    // with the encoder.
    check.commit();
    const double p = test::luma_psnr(pic, d.plane[0], d.pitch[0]);
    if (decoded) {
      std::vector<uint8_t> dump;
      // Each dump holds the luma rows, then both chroma planes at (w + 1) / 2 × (h + 1) / 2; at
      // 320 × 240 that is 76800 + 2 × 19200 = 115200 bytes.
      for (uint32_t y = 0; y < h; ++y) dump.insert(dump.end(), d.plane[0] + y * d.pitch[0], d.plane[0] + y * d.pitch[0] + w);
      for (int pl = 1; pl < 3; ++pl)
        for (uint32_t y = 0; y < (h + 1) / 2; ++y)
          dump.insert(dump.end(), d.plane[pl] + y * d.pitch[pl], d.plane[pl] + y * d.pitch[pl] + (w + 1) / 2);
      decoded->push_back(std::move(dump));
    }
    const FrameStats& st = enc.last_stats();
    std::printf("frame %u %s %6zu bytes %.2f dB  intra %u skip %u motion %u residual %u thr %u\n", f, key ? "key" : "   ",
                rec.size(), p, st.intra, st.skip, st.motion, st.residual, st.threshold);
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
  // With no inter frames the average stays 0 and no division takes place.
  if (r.inter_frames) r.inter_psnr_avg /= r.inter_frames;
  return r;
}

// Inter frames must lose at most 1.5 dB against the key frame and average under half its size,
// both sides using integer division.
TEST(VideoRoundTrip, InterFramesOfMovingClipStayCloseAtAFractionOfTheSize) {
  const ClipResult r = run_clip(320, 240, 'h', 0, 12, 1);
  ASSERT_GT(r.inter_frames, 0u);
  EXPECT_GE(r.key_psnr, 36.0);
  EXPECT_GE(r.inter_psnr_min, r.key_psnr - 1.5);
  EXPECT_LT(r.inter_bytes / r.inter_frames, r.key_bytes / 2);
}

}  // namespace
}  // namespace lumo::enc
