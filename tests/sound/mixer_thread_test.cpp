// The mixing thread feeding a listed handle, with a test output.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "core/handle.h"
#include "core/sound_service.h"
#include "test_sink.h"

namespace lumo::test {
namespace {

using namespace std::chrono_literals;

TEST(MixerThread, UsesAreCountedAndAnIdleThreadSleepsUntilWoken) {
  ASSERT_EQ(sound_thread_start(), 1);
  ASSERT_EQ(sound_thread_start(), 1);
  EXPECT_EQ(sound_thread_uses(), 2u);
  sound_thread_release(false);
  sound_thread_release(false);  // the last use, kept alive: sleeps until woken
  EXPECT_TRUE(sound_thread_running());
  EXPECT_EQ(sound_thread_wait_ms(), -1);
  ASSERT_EQ(sound_thread_start(), 1);  // the next open reuses it
  EXPECT_EQ(sound_thread_uses(), 1u);
  sound_thread_wake();
  sound_thread_release(true);
  EXPECT_FALSE(sound_thread_running());
  sound_thread_stop();  // stopping a stopped thread does nothing
}

struct ListedHandle {
  std::unique_ptr<HandleState> h = std::make_unique<HandleState>();
  SoundTrack track{};
  std::vector<uint8_t> ring = std::vector<uint8_t>(4096 + 16);
  Sink sink;

  ListedHandle() {
    sink.attach(&track);
    track.ring_size = static_cast<uint32_t>(ring.size());
    track.ring_start = ring.data();
    track.ring_end = ring.data() + ring.size();
    track.read_pos.store(ring.data());
    track.write_pos.store(ring.data());
    track.kind = kTrackFedByThread;
    track.drain_frame = -1;  // always drain
    h->sound.tracks = &track;
    h->played_track_count = 1;
    h->timing.frames_decoded = 1;
    h->frame_num = 1;
    EXPECT_TRUE(named_lock_create(&h->sound_lock, "Lumo instance sound mutex", kLockPreferSection));
  }
  ~ListedHandle() { named_lock_destroy(&h->sound_lock); }

  // Appends `n` bytes to the ring, as the decode step does.
  void decode(uint32_t n, uint8_t value) {
    uint8_t* w = track.write_pos.load();
    for (uint32_t i = 0; i < n; ++i) {
      *w = value;
      if (++w == track.ring_end) w = track.ring_start;
    }
    track.write_pos.store(w);
  }
  size_t taken() {
    lumo_lock(&h->sound_lock);
    const size_t n = sink.got.size();
    lumo_unlock(&h->sound_lock);
    return n;
  }
  bool wait_for(size_t n) {
    for (int i = 0; i < 400 && taken() < n; ++i) std::this_thread::sleep_for(5ms);
    return taken() == n;
  }
};

TEST(MixerThread, FeedsListedHandlesAndSkipsABusyOne) {
  lumo_global_init();
  ListedHandle a;
  lumo_list_add(a.h.get());
  ASSERT_EQ(sound_thread_start(), 1);
  a.decode(1000, 7);
  sound_thread_wake();
  ASSERT_TRUE(a.wait_for(1000));

  // The handle's owner holds its sound lock: the thread must not wait for it.
  lumo_lock(&a.h->sound_lock);
  a.decode(600, 8);
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(a.sink.got.size(), 1000u);
  EXPECT_EQ(sound_thread_wait_ms(), 2);  // it retries soon instead
  lumo_unlock(&a.h->sound_lock);
  ASSERT_TRUE(a.wait_for(1600));
  lumo_lock(&a.h->sound_lock);
  EXPECT_EQ(a.sink.got[1599], 8);
  lumo_unlock(&a.h->sound_lock);

  // A closing handle is skipped.
  a.h->decode.closing.store(1);
  a.decode(100, 9);
  std::this_thread::sleep_for(40ms);
  EXPECT_EQ(a.taken(), 1600u);

  lumo_list_remove(a.h.get());
  sound_thread_release(true);
  EXPECT_FALSE(sound_thread_running());
}

}  // namespace
}  // namespace lumo::test
