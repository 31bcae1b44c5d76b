// First-generation files played in the player's order with the decode on two
// asynchronous workers: wait for the frame, advance, dispatch the next frame,
// copy the finished picture, blit only the changed rectangles. A screen model
// updated only inside the rectangles must equal a whole conversion of the
// frame after every frame (for the fixtures: what the same order shows when
// this thread decodes).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "encoder/gen1/gen1_encoder.h"
#include "lumo/lumo.h"
#include "support/test_support.h"
#include "threads/async_workers.h"

namespace lumo::test {
namespace {

constexpr uint32_t kWorkers = 2;

// A checker background; from frame 2 a bright 48 x 32 patch at (16, 16); a
// 16 x 16 block at (120, 80) that blinks every frame.
std::vector<uint8_t> patch_clip() {
  constexpr uint32_t w = 160, h = 120, frames = 40;
  std::vector<std::vector<uint8_t>> luma(frames, std::vector<uint8_t>(w * h));
  const std::vector<uint8_t> chroma((w / 2) * (h / 2), 128);
  std::vector<enc::gen1::Picture> pictures(frames);
  for (uint32_t f = 0; f < frames; ++f) {
    for (uint32_t r = 0; r < h; ++r) {
      for (uint32_t c = 0; c < w; ++c) {
        uint32_t v = 40 + ((r / 8 + c / 8) % 2) * 30;
        if (f >= 1 && c >= 16 && c < 64 && r >= 16 && r < 48) v = 230;
        if (c >= 120 && c < 136 && r >= 80 && r < 96) v = 60 + (f % 2) * 100;
        luma[f][r * w + c] = static_cast<uint8_t>(v);
      }
    }
    pictures[f] = {luma[f].data(), w, chroma.data(), w / 2, chroma.data(), w / 2};
  }
  std::string error;
  std::vector<uint8_t> file =
      enc::gen1::encode_gen1(w, h, pictures, enc::gen1::EncoderSettings{}, {}, nullptr, &error);
  EXPECT_FALSE(file.empty()) << error;
  return file;
}

// What one frame left: the copy into the presentation buffer, the screen
// blitted from it through the rectangles, and the whole conversion.
struct Shown {
  std::vector<uint32_t> copy, screen, want;
};

// Plays the image once in the player's order, decoding each next frame on the
// workers (`async`) or on this thread after the copy; a reference handle is
// decoded in step and converted whole.
std::vector<Shown> play(const std::vector<uint8_t>& image, bool async) {
  std::vector<Shown> out;
  const auto* name = reinterpret_cast<const char*>(image.data());
  HLUMO ref = lumo_open(name, LUMO_OPEN_MEMORY);
  HLUMO h = lumo_open(name, LUMO_OPEN_MEMORY);
  EXPECT_TRUE(ref && h) << lumo_last_error();
  if (!ref || !h) {
    lumo_close(ref);
    lumo_close(h);
    return out;
  }
  const uint32_t w = h->width, rows = h->height, frames = h->frame_count;
  const auto pitch = static_cast<int32_t>(w * 4);
  Shown now{std::vector<uint32_t>(size_t{w} * rows), std::vector<uint32_t>(size_t{w} * rows),
            std::vector<uint32_t>(size_t{w} * rows)};
  auto decode_next = [&] {
    if (!async) {
      lumo_decode_frame(h);
    } else {
      EXPECT_EQ(lumo_decode_frame_async(h), 1u)
          << "frame " << h->frame_num << ": " << lumo_last_error();
    }
  };
  decode_next();
  for (uint32_t k = 1; k <= frames; ++k) {
    lumo_decode_frame(ref);
    lumo_copy_to_buffer(ref, now.want.data(), pitch, rows, w, rows, SURFACE_XRGB32 | COPY_ALL);
    lumo_wait_async(h);
    lumo_advance_frame(h);
    if (async && k < frames) decode_next();
    lumo_copy_to_buffer(h, now.copy.data(), pitch, rows, w, rows, SURFACE_XRGB32);
    const uint32_t n = lumo_get_rects(h, 0);
    const LumoRect* r = lumo_rect_list(h);
    for (uint32_t i = 0; i < n; ++i) {
      for (int32_t y = r[i].y; y < r[i].y + r[i].height; ++y) {
        const size_t at = size_t(y) * w + r[i].x;
        std::memcpy(&now.screen[at], &now.copy[at], size_t(r[i].width) * 4);
      }
    }
    out.push_back(now);
    lumo_advance_frame(ref);
    if (!async && k < frames) decode_next();
  }
  lumo_close(h);
  lumo_close(ref);
  return out;
}

class AsyncRects : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (uint32_t t = 0; t < kWorkers; ++t)
      ASSERT_EQ(lumo_start_async_thread(t), 1) << lumo_last_error();
  }
  static void TearDownTestSuite() {
    for (uint32_t t = 0; t < kWorkers; ++t) lumo_stop_async_thread(t);
  }
};

TEST_F(AsyncRects, MovingPatchClipShowsEveryFrame) {
  const std::vector<uint8_t> clip = patch_clip();
  for (int run = 0; run < 20; ++run) {
    const std::vector<Shown> shown = play(clip, true);
    ASSERT_EQ(shown.size(), 40u);
    for (size_t k = 0; k < shown.size(); ++k) {
      ASSERT_EQ(shown[k].copy, shown[k].want) << "run " << run << " frame " << k + 1;
      ASSERT_EQ(shown[k].screen, shown[k].want) << "run " << run << " frame " << k + 1;
    }
  }
}

// The fixtures' pictures are compared with the same order decoded on this
// thread: whatever the decoder marks, the workers must not change what is
// shown.
TEST_F(AsyncRects, FixturesShowWhatTheCallerThreadShows) {
  const std::string dir = fixtures_dir();
  if (dir.empty()) GTEST_SKIP() << "no fixtures";
  for (const auto& path : list_files(dir + "/gen1", ".lum")) {
    SCOPED_TRACE(path);
    const std::vector<uint8_t> image = read_file(path);
    const std::vector<Shown> in_turn = play(image, false);
    ASSERT_GT(in_turn.size(), 1u);
    for (int run = 0; run < 30; ++run) {
      const std::vector<Shown> shown = play(image, true);
      ASSERT_EQ(shown.size(), in_turn.size());
      for (size_t k = 0; k < shown.size(); ++k) {
        ASSERT_EQ(shown[k].copy, in_turn[k].copy) << "run " << run << " frame " << k + 1;
        ASSERT_EQ(shown[k].screen, in_turn[k].screen) << "run " << run << " frame " << k + 1;
      }
    }
  }
}

}  // namespace
}  // namespace lumo::test
