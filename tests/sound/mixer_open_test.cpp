// Handles opened through the playback core, fed by the mixing thread into a
// test output: the output receives the decoded sound, a thread kept alive by
// the last close serves the next open, and a restarted sound puts exactly the
// lead-in silence ahead of what follows.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "generated_file.h"
#include "play_support.h"
#include "sink_system.h"

namespace lumo::test {
namespace {

TEST(MixerOpen, DecodedSoundReachesTheOutputAndAKeptThreadIsReused) {
  const Fixture f = stereo_fixture();
  if (f.image.empty()) GTEST_SKIP() << "no fixtures";
  ASSERT_EQ(lumo_set_sound_system(sink_system), 1);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    g_sink.got.clear();
    HLUMO h = lumo_open(reinterpret_cast<const char*>(f.image.data()),
                        LUMO_OPEN_MEMORY | LUMO_OPEN_KEEP_THREADS);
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
    for (int i = 0; i < 400 && sink_bytes(h) < want; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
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

// An output that ran dry makes the next advance restart the sound: what the
// ring held is dropped, the lead-in's 750 ms of zeros come next, then the
// decoded sound goes on where decoding stands.
TEST(MixerOpen, RestartedSoundStartsWithTheLeadIn) {
  const std::vector<uint8_t> image = generated_file(2.0);
  const std::vector<int16_t> want = reference_sound(image);
  ASSERT_GT(want.size(), 2u * kGenRate);
  ASSERT_EQ(lumo_set_sound_system(sink_system), 1);
  g_sink.got.clear();
  HLUMO h = lumo_open(reinterpret_cast<const char*>(image.data()), LUMO_OPEN_MEMORY);
  ASSERT_NE(h, nullptr) << lumo_last_error();
  ASSERT_EQ(h->played_track_count, 1u);
  SoundTrack& t = state_of(h)->sound.tracks[0];
  EXPECT_EQ(t.lead_in, 750u * kGenRate * 4 / 1000);
  const size_t lead = t.lead_in / 2;  // in samples
  decode_through(h, 20);
  ASSERT_TRUE(wait_ring_below(h, 0));
  const size_t before = sink_bytes(h) / 2;
  t.underrun.store(1);
  decode_through(h, h->frame_count);
  ASSERT_TRUE(wait_ring_below(h, 0));
  EXPECT_EQ(state_of(h)->timing.sound_resync_count, 1u);
  lumo_close(h);
  lumo_set_sound_system(nullptr);

  std::vector<int16_t> got(g_sink.got.size() / 2);
  std::memcpy(got.data(), g_sink.got.data(), got.size() * 2);
  // The mixer may or may not have taken the frame decoded just before the
  // restart: the silence starts at most one frame's sound later.
  size_t at = before, zeros = 0;
  while (at + zeros < got.size() && zeros < lead) {
    if (got[at + zeros] == 0) {
      ++zeros;
    } else {
      at += zeros + 1;
      zeros = 0;
    }
  }
  ASSERT_EQ(zeros, lead) << "no lead-in silence after the restart";
  EXPECT_LE(at - before, 2u * kGenRate / kGenFps);
  for (size_t i = 0; i < at; ++i) ASSERT_EQ(got[i], want[i]) << i;
  size_t more = 0;
  while (at + lead + more < got.size() && got[at + lead + more] == 0) ++more;
  EXPECT_LE(more, 4u) << "more silence than the lead-in";  // the tone may pass through zero there
  // The rest continues the decoded sound from a later place to its end.
  const size_t rest = got.size() - at - lead;
  ASSERT_LE(rest, want.size() - at);
  const size_t from = want.size() - rest;
  size_t worse = 0;
  for (size_t k = 0; k < rest; ++k) worse += got[at + lead + k] != want[from + k];
  EXPECT_EQ(worse, 0u);
  EXPECT_LE(from - at, 2u * kGenRate * 2 / kGenFps)
      << "more than the frame in the ring was dropped";
}

}  // namespace
}  // namespace lumo::test
