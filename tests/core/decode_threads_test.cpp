// Ranges of one frame decoded on several threads at once: every slice once,
// sound once, the largest result kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "fakes.h"

namespace lumo::test {
namespace {

TEST(DecodeThreads, SlicesOfAFrameAreHandedOutOnceAcrossThreads) {
  reset_fakes();
  install_fake_output();
  fakes().slice_count = 8;
  ContainerLayout l;
  l.width = 64;
  l.height = 512;
  l.tracks = {track(0)};
  std::vector<FrameRecord> frames;
  for (int i = 0; i < 30; ++i) {
    FrameRecord f = video_frame(static_cast<uint8_t>(i + 1), i == 0);
    f.packets = {sound_packet(1920, 100)};
    frames.push_back(f);
  }
  const auto image = make_file(l, frames);
  HLUMO h = lumo_open(reinterpret_cast<const char*>(image.data()), LUMO_OPEN_MEMORY);
  ASSERT_NE(h, nullptr);
  HandleState* s = state(h);

  for (int frame = 1; frame <= 30; ++frame) {
    fakes().video.clear();
    ASSERT_NE(lumo_frame_start(h, lumo_milliseconds()), nullptr);
    // Workers take two slices at a time from the frame's counter, as the
    // asynchronous decode does; the frame ends once all of them are done.
    auto worker = [&] {
      for (;;) {
        const uint32_t first = s->decode.slice_counter.fetch_add(2);
        if (first >= 8) return;
        lumo_decode_slices(h, (std::min(2u, 8 - first) << 4) | first);
      }
    };
    std::thread a(worker), b(worker), c(worker);
    worker();
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(lumo_decode_frame(h), 0u);  // nothing left to hand out
    lumo_frame_end(h, lumo_milliseconds());

    std::vector<int> covered(8, 0);
    for (const auto& v : fakes().video) {
      for (uint32_t k = 0; k < ((v.selector >> 4) & 15); ++k) covered[(v.selector & 15) + k]++;
    }
    EXPECT_EQ(covered, std::vector<int>(8, 1)) << "frame " << frame;
    EXPECT_EQ(h->last_frame_num, static_cast<uint32_t>(frame));
    uint32_t best = 0;
    for (const auto& v : fakes().video)
      best = std::max(best, fakes().video_result + (v.selector & 15));
    EXPECT_EQ(h->frame_change, best);
    lumo_advance_frame(h);
  }
  EXPECT_EQ(fakes().blocks_decoded, 30u);  // one sound packet per frame, decoded once
  lumo_close(h);
  uninstall_output();
}

}  // namespace
}  // namespace lumo::test
