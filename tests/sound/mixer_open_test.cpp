// Handles opened through the playback core, fed by the mixing thread into a
// test output: the output receives the decoded sound, and a thread kept
// alive by the last close serves the next open.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/handle.h"
#include "core/sound_system.h"
#include "play_support.h"
#include "sound/sound_service.h"
#include "test_sink.h"

namespace lumo::test {
namespace {

Sink g_sink;

int open_sink(SoundTrack* t, uint32_t rate, uint32_t bits, uint32_t channels, uint32_t, HLUMO) {
  std::memset(static_cast<void*>(t), 0, sizeof *t);
  t->rate = rate;
  t->bits = bits;
  t->channels = channels;
  t->speed.store(65536);
  t->kind = kTrackFedByThread;
  g_sink.attach(t);
  return 1;
}
SoundTrackOpen sink_system(void*) {
  install_sound_services();
  return open_sink;
}

size_t sink_bytes(HLUMO h) {
  sound_lock_instance(h);
  const size_t n = g_sink.got.size();
  sound_unlock_instance(h);
  return n;
}

TEST(MixerOpen, DecodedSoundReachesTheOutputAndAKeptThreadIsReused) {
  const Fixture f = stereo_fixture();
  if (f.image.empty()) GTEST_SKIP() << "no fixtures";
  ASSERT_EQ(lumo_set_sound_system(sink_system), 1);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    g_sink.got.clear();
    HLUMO h = lumo_open(reinterpret_cast<const char*>(f.image.data()), LUMO_OPEN_MEMORY | LUMO_OPEN_KEEP_THREADS);
    ASSERT_NE(h, nullptr) << lumo_last_error();
    ASSERT_EQ(h->played_track_count, 1u);
    EXPECT_TRUE(sound_thread_running());
    EXPECT_EQ(sound_thread_uses(), 1u);
    for (uint32_t k = 0; k < h->frame_count; ++k) {
      lumo_decode_frame(h);
      lumo_advance_frame(h);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const size_t want = f.pcm.size() * 2;
    for (int i = 0; i < 400 && sink_bytes(h) < want; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    lumo_close(h);
    ASSERT_EQ(g_sink.got.size(), want);
    std::vector<int16_t> got(want / 2);
    std::memcpy(got.data(), g_sink.got.data(), want);
    size_t worse = 0;
    for (size_t i = 0; i < got.size(); ++i) worse += std::abs(got[i] - f.pcm[i]) > 1;
    EXPECT_EQ(worse, 0u);
    // Closed with the keep-threads flag: the thread stays and sleeps.
    EXPECT_TRUE(sound_thread_running());
    EXPECT_EQ(sound_thread_uses(), 0u);
    EXPECT_EQ(sound_thread_wait_ms(), -1);
  }
  sound_thread_stop();
  EXPECT_FALSE(sound_thread_running());
  lumo_set_sound_system(nullptr);
}

}  // namespace
}  // namespace lumo::test
