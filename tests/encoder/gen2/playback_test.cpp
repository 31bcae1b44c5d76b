// The demo file, opened and played frame by frame through the playback core,
// shows pictures close to the demo's source pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/handle.h"
#include "demo.h"
#include "encoder/gen2/gen2_frame_decoder.h"
#include "encoder/gen2/lm2_writer.h"
#include "lumo/lumo.h"

namespace lumo::enc::gen2 {
namespace {

// Encodes a twelve-frame demo clip with one sound track into an in-memory file, writes it to the
// temp directory, then plays it back through the C playback core and requires every frame's luma
// to stay within 36 dB of a freshly built source picture.
TEST(Playback, DemoFilePlaysThroughTheCoreAsEncoded) {
  const uint32_t w = 192, h = 112, frames = 12;
  // The tune lasts frames / 25 seconds, 12 / 25 = 0.48 s, the same clock as the frame times f / 25
  // used below.
  const Sound tune = demo::melody(frames / 25.0);
  FileSettings fs;
  fs.video.width = w;
  fs.video.height = h;
  fs.video.keyint = 5;
  fs.sounds = {&tune};
  // The writer is handed this decoder by pointer, so it must stay alive until finish returns.
  Gen2FrameDecoder follow('h', 0, w, h);
  Lm2Writer writer(fs, &follow);
  for (uint32_t f = 0; f < frames; ++f) {
    writer.add(demo::frame(w, h, f, f / 25.0));
    // This checks the encoder's own reconstruction, before the file has been through the core.
    EXPECT_GE(writer.video().last_stats().luma_psnr, 36.0) << f;
  }
  const std::vector<uint8_t> file = writer.finish();
  const std::string path =
      (std::filesystem::temp_directory_path() / "lumo_enc_playback_test.lm2").string();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(out);
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);

  HLUMO handle = lumo_open(path.c_str(), 0);
  ASSERT_NE(handle, nullptr) << lumo_last_error();
  EXPECT_EQ(handle->frame_count, frames);
  EXPECT_EQ(handle->audio_track_count, 1u);
  // Each frame is decoded, checked for a read error, then advanced; the luma is read from the
  // buffers' current set only after the advance.
  for (uint32_t f = 0; f < frames; ++f) {
    lumo_decode_frame(handle);
    ASSERT_EQ(handle->read_error, 0u) << f;
    lumo_advance_frame(handle);
    const FrameBuffers* fb = state_of(handle)->decode.fb;
    ASSERT_NE(fb, nullptr);
    const LumoPlane& y = fb->planes[fb->current_set][LUMO_PLANE_Y];
    ASSERT_NE(y.buffer, nullptr);
    double e = 0;
    // The source is rebuilt with the same arguments that were used to encode frame f.
    const Picture src = demo::frame(w, h, f, f / 25.0);
    for (uint32_t r = 0; r < h; ++r)
      for (uint32_t c = 0; c < w; ++c) {
        // Decoded rows are addressed by the plane's pitch, which may be wider than w.
        const int d = src.y[r * w + c] - y.buffer[r * y.pitch + c];
        e += d * d;
      }
    // A perfect frame gives e = 0; max with 1 keeps the logarithm finite, giving
    // 10·log10(255²·192·112) ≈ 91.5 dB.
    EXPECT_GE(10 * std::log10(255.0 * 255 * w * h / std::max(e, 1.0)), 36.0) << "frame " << f;
  }
  lumo_close(handle);
  // The file is removed only when no assertion above has ended the test early.
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace lumo::enc::gen2
