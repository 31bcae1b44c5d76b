// Dealing a frame's slices out to the asynchronous workers and collecting
// them, with recording decoders; labelled threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "fakes.h"
#include "threads/async_workers.h"

namespace lumo::test {
namespace {

constexpr uint32_t kStatusMask = 0x3FF;

class AsyncDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_fakes();
    install_fake_output();
    for (uint32_t t = 0; t < kMaxAsyncWorkers; ++t) {
      if (!async_worker_started(t)) {
        ASSERT_EQ(lumo_start_async_thread(t), 1);
      }
    }
  }
  void TearDown() override {
    for (HLUMO h : handles) lumo_close(h);
    uninstall_output();
  }
  HLUMO open(uint32_t slices, uint32_t frames = 4) {
    fakes().slice_count = slices;
    ContainerLayout l;
    l.width = 64;
    l.height = 512;
    l.tracks = {track(0)};
    std::vector<FrameRecord> f;
    for (uint32_t i = 0; i < frames; ++i) {
      FrameRecord r = video_frame(static_cast<uint8_t>(i + 1), i == 0);
      r.packets = {sound_packet(1920, 100)};
      f.push_back(r);
    }
    images.push_back(make_file(l, f));
    HLUMO h = lumo_open(reinterpret_cast<const char*>(images.back().data()), LUMO_OPEN_MEMORY);
    EXPECT_NE(h, nullptr);
    handles.push_back(h);
    return h;
  }
  static void use_workers(std::vector<uint32_t> list) {
    set_async_dispatch_list(list.data(), static_cast<uint32_t>(list.size()));
  }
  static std::vector<uint32_t> status_words(HLUMO h) {
    std::vector<uint32_t> out;
    for (const auto& s : state(h)->decode.slice_status) out.push_back(s.load() & kStatusMask);
    return out;
  }
  // (first, count) of every range the video decoder was given, sorted.
  static std::vector<std::pair<uint32_t, uint32_t>> ranges() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const auto& v : fakes().video) out.emplace_back(v.selector & 15, (v.selector >> 4) & 15);
    std::sort(out.begin(), out.end());
    return out;
  }

  std::vector<std::vector<uint8_t>> images;
  std::vector<HLUMO> handles;
};

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(AsyncDispatchTest, EightSlicesOnFourWorkersGoTwoByTwo) {
  HLUMO h = open(8);
  use_workers({0, 1, 2, 3});
  ASSERT_EQ(lumo_decode_frame_async(h), 1u);
  EXPECT_EQ(status_words(h), (std::vector<uint32_t>{0x300, 0, 0x301, 0, 0x302, 0, 0x303, 0}));
  EXPECT_EQ(lumo_wait_async(h), 1u);
  EXPECT_EQ(ranges(), (Ranges{{0, 2}, {2, 2}, {4, 2}, {6, 2}}));
  EXPECT_EQ(status_words(h), std::vector<uint32_t>(8, 0));
  EXPECT_EQ(h->last_frame_num, 1u);       // the wait ended the frame
  EXPECT_EQ(fakes().blocks_decoded, 1u);  // sound decoded once, by the last range
  EXPECT_EQ(lumo_wait_async(h), 1u);      // nothing outstanding
}

TEST_F(AsyncDispatchTest, ThreeSlicesOnEightWorkersGoOneEach) {
  HLUMO h = open(3);
  use_workers({0, 1, 2, 3, 4, 5, 6, 7});
  ASSERT_EQ(lumo_decode_frame_async(h), 1u);
  EXPECT_EQ(status_words(h), (std::vector<uint32_t>{0x300, 0x301, 0x302, 0, 0, 0, 0, 0}));
  EXPECT_EQ(state(h)->decode.slice_counter.load(), 4u);  // the fourth worker found nothing left
  lumo_wait_async(h);
  EXPECT_EQ(ranges(), (Ranges{{0, 1}, {1, 1}, {2, 1}}));
}

TEST_F(AsyncDispatchTest, SecondDispatchWhileOutstandingIsRefusedAndChangesNothing) {
  HLUMO h = open(8);
  use_workers({0, 1});
  ASSERT_EQ(lumo_decode_frame_async(h), 1u);
  const auto before = status_words(h);
  EXPECT_EQ(lumo_decode_frame_async(h), 0u);
  EXPECT_STREQ(lumo_last_error(),
               "There is already an async decompression in progress on this HLUMO.");
  EXPECT_EQ(status_words(h), before);
  lumo_wait_async(h);
  EXPECT_EQ(ranges(), (Ranges{{0, 4}, {4, 4}}));
  EXPECT_EQ(state(h)->timing.frames_decoded, 1u);
}

TEST_F(AsyncDispatchTest, UnusableWorkersLeaveTheirSlicesToTheCaller) {
  HLUMO h = open(8);
  use_workers({0, 9});
  ASSERT_EQ(lumo_decode_frame_async(h), 1u);
  EXPECT_STREQ(lumo_last_error(), "Out of range thread number.");
  lumo_wait_async(h);
  EXPECT_EQ(ranges(), (Ranges{{0, 4}, {4, 4}}));  // the second half decoded on this thread
  EXPECT_EQ(state(h)->timing.frames_decoded, 1u);
  EXPECT_EQ(fakes().blocks_decoded, 1u);

  // No usable worker at all: nothing is handed out and the caller decodes.
  lumo_advance_frame(h);
  fakes().video.clear();
  lumo_stop_async_thread(5);
  use_workers({5});
  EXPECT_EQ(lumo_decode_frame_async(h), 0u);
  EXPECT_STREQ(lumo_last_error(), "Invalid thread number.");
  EXPECT_EQ(lumo_decode_frame(h), 1u);
  EXPECT_EQ(ranges(), (Ranges{{0, 8}}));
  EXPECT_EQ(h->last_frame_num, 2u);
}

TEST_F(AsyncDispatchTest, ClosingWaitsForOutstandingSlices) {
  use_workers({0, 1, 2, 3});
  for (int round = 0; round < 20; ++round) {
    HLUMO h = open(8);
    ASSERT_EQ(lumo_decode_frame_async(h), 1u);
    handles.pop_back();
    lumo_close(h);  // the close hook collects the slices before the handle goes
  }
  // Nothing of the closed handles is left in the queues.
  HLUMO h = open(8);
  fakes().video.clear();
  ASSERT_EQ(lumo_decode_frame_async(h), 1u);
  lumo_wait_async(h);
  EXPECT_EQ(ranges(), (Ranges{{0, 2}, {2, 2}, {4, 2}, {6, 2}}));
  EXPECT_EQ(h->last_frame_num, 1u);
}

TEST_F(AsyncDispatchTest, TwoHandlesShareWorkersAndWaitConcurrently) {
  HLUMO a = open(8, 40);
  // Slices as counted at open. The recording seam filter is not thread-safe:
  // only one of the two concurrent frame ends runs it.
  fakes().seam_record_size = 0;
  HLUMO b = open(5, 40);
  use_workers({0, 1, 2});
  for (uint32_t frame = 1; frame <= 40; ++frame) {
    ASSERT_EQ(lumo_decode_frame_async(a), 1u);
    ASSERT_EQ(lumo_decode_frame_async(b), 1u);
    // Each waiter may take the other's completions from a shared done queue.
    std::thread other([&] { lumo_wait_async(b); });
    lumo_wait_async(a);
    other.join();
    ASSERT_EQ(a->last_frame_num, frame);
    ASSERT_EQ(b->last_frame_num, frame);
    lumo_advance_frame(a);
    lumo_advance_frame(b);
  }
  // Every slice of every frame of both handles decoded exactly once.
  uint32_t slices = 0;
  for (const auto& v : fakes().video) slices += (v.selector >> 4) & 15;
  EXPECT_EQ(slices, 40u * (8 + 5));
  EXPECT_EQ(fakes().blocks_decoded, 80u);
}

}  // namespace
}  // namespace lumo::test
