// The multichannel output's slot logic on a fake engine.
#include <gtest/gtest.h>

#include <memory>

#include "core/handle.h"
#include "fake_devices.h"
#include "sound/speakers.h"

namespace lumo::test {
namespace {

// A handle with `n` played tracks on the fake engine, 48000 Hz 16-bit.
struct VoiceHandle {
  // engine.last points at the voice most recently created, which the constructor reads right after
  // each open.
  FakeVoiceEngine engine;
  std::unique_ptr<HandleState> h = std::make_unique<HandleState>();
  std::vector<SoundTrack> tracks;
  std::vector<FakeVoice*> voices;

  // At 48000 Hz, 16-bit stereo a second is 192000 bytes; the default 2500 frames at 25 fps make a
  // 100 s file.
  VoiceHandle(uint32_t n, uint32_t channels = 2, uint32_t frames = 2500) : tracks(n) {
    h->frame_rate = 25;
    h->frame_rate_div = 1;
    h->frame_count = frames;
    // The handle points into the vector's storage, so tracks must not be resized after this.
    h->sound.tracks = tracks.data();
    for (uint32_t j = 0; j < n; ++j) {
      EXPECT_EQ(voice_output_open(&tracks[j], 48000, 16, channels, 0, h.get(), &engine), 1);
      // Read right after each open, so voices[j] belongs to tracks[j].
      voices.push_back(engine.last);
    }
    h->played_track_count = n;
  }
  ~VoiceHandle() {
    for (auto& t : tracks) t.driver.close(&t);
  }
  // Returns false without locking when the output is not ready; otherwise expects a 12000-byte
  // region (62.5 ms at 192000 bytes a second) and hands back `bytes` of it as filled.
  bool fill(uint32_t j, uint32_t bytes) {
    SoundTrack* t = &tracks[j];
    if (!t->driver.ready(t)) return false;
    void* region;
    uint32_t size;
    EXPECT_EQ(t->driver.lock(t, &region, &size), 1);
    EXPECT_EQ(size, 12000u);
    t->driver.unlock(t, bytes);
    return true;
  }
};

TEST(VoiceOutput, TracksOfOneFileStartTogether) {
  VoiceHandle v(2);
  EXPECT_EQ(v.tracks[0].low_water, 12000u);
  EXPECT_EQ(sound_output_speakers(v.h.get()), 6u);  // in the handle, for the player
  EXPECT_EQ(voice_output_speakers(&v.tracks[0]), 6u);
  // Eight buffers of 12000 make 96000 bytes, 500 ms; they are submitted, but the voice waits for
  // the other track of the file.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(v.fill(0, 12000));  // track 0 reaches 96000
  EXPECT_EQ(v.voices[0]->submitted.size(), 8u);
  EXPECT_FALSE(v.voices[0]->running);
  // Seven buffers leave track 1 at 84000 bytes, short of the threshold, so nothing of it is
  // submitted yet.
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(v.fill(1, 12000));
  EXPECT_TRUE(v.voices[1]->submitted.empty());
  EXPECT_FALSE(v.voices[0]->running);
  // The eighth buffer brings track 1 to 96000, and both voices start together.
  ASSERT_TRUE(v.fill(1, 12000));
  EXPECT_EQ(v.voices[1]->submitted.size(), 8u);
  EXPECT_TRUE(v.voices[0]->running);
  EXPECT_TRUE(v.voices[1]->running);
}

TEST(VoiceOutput, SixteenBuffersQueuedTakeNoMore) {
  VoiceHandle v(1);
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(v.fill(0, 12000));
  EXPECT_EQ(v.voices[0]->queue, 16u);
  // The queue is full at 16, so ready reports 0 and fill takes nothing.
  EXPECT_FALSE(v.fill(0, 12000));
  // Lowering the queue stands for the engine finishing one buffer.
  v.voices[0]->queue = 15;  // one played
  ASSERT_TRUE(v.fill(0, 500));
  EXPECT_EQ(v.voices[0]->submitted.back(), 500u);
  EXPECT_EQ(voice_output_view(&v.tracks[0]).last_filled, 0);  // wrapped to the first buffer
}

TEST(VoiceOutput, VoiceThatRanDryIsAnUnderrunAndWaitsForTheThreshold) {
  VoiceHandle v(1);
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(v.fill(0, 12000));
  // An emptied queue makes ready report 0 and flag the underrun; after that, buffers are held
  // until the threshold is reached again.
  v.voices[0]->queue = 0;
  EXPECT_EQ(v.tracks[0].driver.ready(&v.tracks[0]), 0);
  EXPECT_EQ(v.tracks[0].underrun.load(), 1u);
  const size_t before = v.voices[0]->submitted.size();
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(v.fill(0, 12000));
  EXPECT_EQ(v.voices[0]->submitted.size(), before);
  ASSERT_TRUE(v.fill(0, 12000));
  EXPECT_EQ(v.voices[0]->submitted.size(), before + 8);
}

TEST(VoiceOutput, ShortFileStartsWithAllItsSound) {
  // Three frames at 25 fps are 120 ms, and 0.12 × 192000 gives 23040, below the 96000 a long file
  // waits for.
  VoiceHandle v(1, 2, 3);  // 120 ms: 23040 bytes
  EXPECT_EQ(voice_output_view(&v.tracks[0]).threshold, 23040u);
  ASSERT_TRUE(v.fill(0, 12000));
  // 12000 + 11040 reaches the 23040 threshold, so the voice starts with a short last buffer.
  ASSERT_TRUE(v.fill(0, 11040));
  EXPECT_EQ(v.voices[0]->submitted, (std::vector<uint32_t>{12000, 11040}));
  EXPECT_TRUE(v.voices[0]->running);
}

TEST(VoiceOutput, ChannelVolumesFollowVolumeAndPan) {
  VoiceHandle mono(1, 1);
  EXPECT_EQ(mono.voices[0]->volume_count, 1u);
  EXPECT_FLOAT_EQ(mono.voices[0]->volumes[0], 32767.0f / 32768.0f);
  VoiceHandle stereo(1, 2);
  SoundTrack* t = &stereo.tracks[0];
  // A pan of 65536 silences the left channel; at 16384 the left stays full and the right drops to
  // half.
  t->driver.set_pan(t, 65536);
  ASSERT_EQ(stereo.voices[0]->volume_count, 2u);
  EXPECT_EQ(stereo.voices[0]->volumes[0], 0.0f);  // left silent, right at full gain
  EXPECT_FLOAT_EQ(stereo.voices[0]->volumes[1], 32767.0f / 32768.0f);
  t->driver.set_pan(t, 16384);
  EXPECT_FLOAT_EQ(stereo.voices[0]->volumes[0], 32767.0f / 32768.0f);
  EXPECT_FLOAT_EQ(stereo.voices[0]->volumes[1], 0.5f * 32767.0f / 32768.0f);
  // The level scale reaches twice the starting gain.
  t->driver.set_volume(t, 65536);
  EXPECT_FLOAT_EQ(stereo.voices[0]->volumes[0], 65534.0f / 32768.0f);
  t->driver.set_volume(t, 0);
  EXPECT_FLOAT_EQ(stereo.voices[0]->volumes[0], 0.0f);
}

TEST(VoiceOutput, SpeakerLevelsSetWhileOffApplyWhenSwitchedOn) {
  VoiceHandle v(1);
  SoundTrack* t = &v.tracks[0];
  EXPECT_EQ(t->driver.set_on(t, 0), 0);
  EXPECT_FALSE(voice_output_view(t).has_voice);
  // The levels are given while no voice exists, so they have to be kept until set_on creates one.
  const float levels[8] = {0, 0, 0, 0, 1, 0, 0, 1};  // speakers 2 and 3
  ASSERT_EQ(sound_set_speakers(v.h.get(), 0, levels, 4, 0), 1);
  EXPECT_EQ(t->driver.set_on(t, 1), 1);
  // Switching on creates a new voice, which must get the stored matrix and the usual starting
  // gain.
  FakeVoice* fresh = v.engine.last;
  EXPECT_EQ(fresh->matrix, std::vector<float>(levels, levels + 8));
  EXPECT_EQ(voice_output_view(t).speaker_count, 4u);
  EXPECT_FLOAT_EQ(fresh->volumes[0], 32767.0f / 32768.0f);
}

TEST(VoiceOutput, FailedVoiceFailsTheOpen) {
  FakeVoiceEngine engine;
  engine.fail = true;
  SoundTrack t{};
  EXPECT_EQ(voice_output_open(&t, 48000, 16, 2, 0, nullptr, &engine), 0);
}

}  // namespace
}  // namespace lumo::test
