// Moving sound from a handle's rings into its outputs, and the lead-in.
#include <gtest/gtest.h>

#include <memory>

#include "core/handle.h"
#include "core/sound_service.h"
#include "test_sink.h"

namespace lumo::test {
namespace {

// A handle with one track whose ring holds `ring_bytes` + 16 bytes.
struct Mixed {
  std::unique_ptr<HandleState> h = std::make_unique<HandleState>();
  SoundTrack track{};
  std::vector<uint8_t> ring;
  Sink sink;

  explicit Mixed(uint32_t ring_bytes, int32_t kind = kTrackNotServed) : ring(ring_bytes + 16) {
    sink.attach(&track);
    track.ring_size = static_cast<uint32_t>(ring.size());
    track.ring_start = ring.data();
    track.ring_end = ring.data() + ring.size();
    track.read_pos.store(ring.data());
    track.write_pos.store(ring.data());
    track.rate = 44100;
    track.bits = 16;
    track.channels = 2;
    track.kind = kind;
    track.drain_frame = 100;
    h->sound.tracks = &track;
    h->played_track_count = 1;
    h->timing.frames_decoded = 1;
    h->frame_num = 1;
  }
  // Ring bytes counting up from `first`, written from offset `at`.
  void put(uint32_t at, uint32_t bytes, uint8_t first = 1) {
    track.read_pos.store(ring.data() + at);
    for (uint32_t i = 0; i < bytes; ++i)
      ring[(at + i) % ring.size()] = static_cast<uint8_t>(first + i);
    track.write_pos.store(ring.data() + (at + bytes) % ring.size());
  }
};

TEST(MixHandle, EightBitOutputGetsTheHighByteWithItsTopBitInverted) {
  Mixed m(48);
  m.track.eight_bit = 1;
  const int16_t samples[] = {0, -1, 32767, -32768, 256, -256};
  std::memcpy(m.ring.data(), samples, sizeof samples);
  m.track.write_pos.store(m.ring.data() + sizeof samples);
  sound_mix_handle(m.h.get());
  EXPECT_EQ(m.sink.got, (std::vector<uint8_t>{0x80, 0x7F, 0xFF, 0x00, 0x81, 0x7F}));
  EXPECT_EQ(m.track.read_pos.load(), m.track.write_pos.load());
}

TEST(MixHandle, WrappedRingIsCopiedInTwoPiecesInOrder) {
  for (bool eight : {false, true}) {
    SCOPED_TRACE(eight);
    Mixed m(48);  // 64-byte ring
    m.track.eight_bit = eight;
    m.sink.block = 4096;
    m.put(40, 36);  // 24 bytes to the end, 12 from the start
    sound_mix_handle(m.h.get());
    std::vector<uint8_t> want;
    for (uint32_t i = 0; i < 36; ++i) {
      if (!eight)
        want.push_back(static_cast<uint8_t>(1 + i));
      else if (i & 1)
        want.push_back(static_cast<uint8_t>((1 + i) ^ 0x80));
    }
    EXPECT_EQ(m.sink.got, want);
    EXPECT_EQ(m.track.read_pos.load(), m.ring.data() + 12);
  }
}

TEST(MixHandle, BelowLowWaterWaitsExceptNearTheEnd) {
  struct Case {
    uint32_t fill, frame_num;
    int32_t drain_frame;
    uint32_t taken;
  };
  const Case cases[] = {
      {256, 50, 100, 0},     // a fill equal to low_water waits
      {256, 100, 100, 0},    // still before the last three quarters of a second
      {256, 101, 100, 256},  // near the end everything is drained
      {0, 101, 100, 0},
      {260, 50, 100, 64},  // above the mark: one block, then the rest waits
      {400, 50, 100, 192},
      {256, 1, -10, 256},  // a file shorter than the drain time drains at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fill << " " << c.frame_num << " " << c.drain_frame);
    Mixed m(1024);
    m.track.low_water = 256;
    m.track.drain_frame = c.drain_frame;
    m.h->frame_num = c.frame_num;
    m.put(0, c.fill);
    sound_mix_handle(m.h.get());
    EXPECT_EQ(m.sink.got.size(), c.taken);
    if (c.fill == 0) {
      EXPECT_EQ(m.sink.locks, 0);
    }
  }
}

TEST(MixHandle, ServesOnlyDecodedHandlesOfTheKindsItFeeds) {
  {
    Mixed m(1024);
    m.h->timing.frames_decoded = 0;
    m.put(0, 512);
    sound_mix_handle(m.h.get());
    EXPECT_TRUE(m.sink.got.empty());
  }
  {
    Mixed m(1024, 3);  // positive kinds other than 2 are not fed here
    m.put(0, 512);
    sound_mix_handle(m.h.get());
    EXPECT_TRUE(m.sink.got.empty());
  }
  {
    Mixed m(1024, kTrackFedByThread);  // fed under the instance lock, which must exist
    m.put(0, 512);
    sound_mix_handle(m.h.get());
    EXPECT_TRUE(m.sink.got.empty());
    ASSERT_TRUE(
        named_lock_create(&m.h->sound_lock, "Lumo instance sound mutex", kLockPreferSection));
    sound_mix_handle(m.h.get());
    EXPECT_EQ(m.sink.got.size(), 512u);
    named_lock_destroy(&m.h->sound_lock);
  }
  {
    Mixed m(1024);  // no thread: mixed on the caller's thread without a lock
    m.put(0, 512);
    m.sink.capacity = 128;
    sound_mix_handle(m.h.get());
    EXPECT_EQ(m.sink.got.size(), 128u);  // as much as the output takes
  }
}

TEST(LeadIn, PutsSilenceAheadOfTheData) {
  // 44100 Hz stereo: 100 ms of data is 17640 bytes, the 750 ms lead-in 132300.
  for (uint32_t read_at : {150000u, 10000u}) {
    SCOPED_TRACE(read_at);
    Mixed m(200000);
    m.track.lead_in = 132300;
    m.put(read_at, 17640);
    std::fill(m.ring.begin(), m.ring.begin() + 1, 0xAA);
    for (size_t i = 0; i < m.ring.size(); ++i) {
      const size_t rel = (i + m.ring.size() - read_at) % m.ring.size();
      if (rel >= 17640) m.ring[i] = 0xAA;  // anything outside the data
    }
    EXPECT_EQ(sound_insert_lead_in(&m.track), 650u);
    const size_t size = m.ring.size();
    const size_t start = (read_at + size - 114660) % size;
    EXPECT_EQ(m.track.read_pos.load(), m.ring.data() + start);
    for (size_t k = 0; k < 114660; ++k) ASSERT_EQ(m.ring[(start + k) % size], 0) << k;
    EXPECT_EQ(m.ring[(start + size - 1) % size], 0xAA);
    EXPECT_EQ(m.ring[read_at], 1);
    // Enough lies ahead already: nothing more is added.
    EXPECT_EQ(sound_insert_lead_in(&m.track), 0u);
  }
}

// More than the lead-in decoded while sound was off (a seek steps up to its
// target): only the newest lead-in's worth stays, so that the sound stored
// ahead of its pictures plays with them.
TEST(LeadIn, KeepsOnlyTheNewestLeadInOfALongerRing) {
  for (uint32_t read_at : {10000u, 150000u}) {
    SCOPED_TRACE(read_at);
    Mixed m(200000);
    m.track.lead_in = 132300;
    m.put(read_at, 150000);  // 850 ms, wrapping for the second start
    const uint8_t* end = m.track.write_pos.load();
    EXPECT_EQ(sound_insert_lead_in(&m.track), 0u);
    const size_t size = m.ring.size();
    const size_t start = (read_at + 150000 - 132300) % size;
    EXPECT_EQ(m.track.read_pos.load(), m.ring.data() + start);
    EXPECT_EQ(m.track.write_pos.load(), end);
    EXPECT_EQ(m.ring[start],
              static_cast<uint8_t>(1 + (150000 - 132300)));  // the data itself is untouched
  }
}

}  // namespace
}  // namespace lumo::test
