// Timing against a real SDL device (SDL's disk driver, which writes what the
// device plays to a file): a device that plays slower than real time drags
// the picture along, and a decoder that stalls makes the output run dry, the
// sound restart with its lead-in, and the sound go on in order afterwards.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/handle.h"
#include "generated_file.h"
#include "play_support.h"
#include "sink_system.h"
#include "sound/sdl/sdl_sound_systems.h"

namespace lumo::test {
namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Plays as the player does: a frame is decoded and advanced whenever the core
// says it is due. Stops after frame `last` (which is not advanced past when
// it is the file's last) or after `limit_ms`. Returns the frames decoded.
uint32_t play_due_frames(HLUMO h, uint32_t last, double limit_ms) {
  const auto start = Clock::now();
  uint32_t decoded = 0;
  while (h->frame_num <= last && ms_since(start) < limit_ms) {
    if (lumo_frame_due(h) != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    lumo_decode_frame(h);
    ++decoded;
    if (h->frame_num == h->frame_count) break;
    lumo_advance_frame(h);
  }
  return decoded;
}

std::vector<int16_t> read_pcm(const std::string& path) {
  const std::vector<uint8_t> raw = read_file(path);
  std::vector<int16_t> pcm(raw.size() / 2);
  std::memcpy(pcm.data(), raw.data(), pcm.size() * 2);
  return pcm;
}

bool same(int16_t a, int16_t b) { return std::abs(a - b) <= 1; }

// The disk driver waits SDL_DISKAUDIODELAY ms per device period (1024 sample
// frames, 23 ms at 44100 Hz); at 46 ms the device plays at about half speed.
// The block output measures that and raises the speed factor, and the frame
// clock stretches by it: fewer frames are due than the file's 25 per second.
TEST(SdlTiming, PictureFollowsADeviceThatPlaysSlow) {
  const std::vector<uint8_t> image = generated_file(10.0);
  const std::string path = disk_output("sound_slow.raw");
  setenv("SDL_DISKAUDIODELAY", "46", 1);
  ASSERT_EQ(lumo_set_sound_system(sdl_sound_system(1)), 1) << SDL_GetError();
  HLUMO h = lumo_open(reinterpret_cast<const char*>(image.data()), LUMO_OPEN_MEMORY);
  ASSERT_NE(h, nullptr) << lumo_last_error();
  ASSERT_EQ(h->played_track_count, 1u);
  const SoundTrack& t = state_of(h)->sound.tracks[0];
  const auto opened = Clock::now();

  // The first frame sets the frame clock's base; time the rest from it.
  ASSERT_EQ(play_due_frames(h, 1, 1000), 1u);
  const auto first = Clock::now();
  const uint32_t more = play_due_frames(h, h->frame_count, 8000);
  const double elapsed = ms_since(first);
  const uint32_t speed = t.speed.load();
  const uint32_t resyncs = state_of(h)->timing.sound_resync_count;
  lumo_close(h);
  const double played_ms = ms_since(opened);
  unsetenv("SDL_DISKAUDIODELAY");
  lumo_set_sound_system(nullptr);

  // The scenario holds: the device took in well under real time.
  const double device_ms = static_cast<double>(read_file(path).size()) / (kGenRate * 4) * 1000;
  ASSERT_LT(device_ms, 0.75 * played_ms) << "the disk driver did not play slow";
  EXPECT_EQ(resyncs, 0u);
  // Measured: the device consumes less than the nominal rate.
  EXPECT_GT(speed, 65536u * 115 / 100);
  // The picture ran slower than the file's rate...
  const double nominal = elapsed / (1000.0 / kGenFps);
  EXPECT_LT(more, 0.9 * nominal);
  // ...as slow as the stretched clock says: frame k is due k frame times
  // scaled by the speed factor after the base (the factor only grew, so the
  // last one bounds the count from above; a busy machine only lowers it).
  const double stretched = nominal * 65536.0 / speed;
  EXPECT_LE(more, stretched + 2);
  EXPECT_GE(more, 0.75 * stretched - 2);
  RecordProperty("speed", static_cast<int>(speed));
  RecordProperty("frames", static_cast<int>(more));
  RecordProperty("nominal_frames", static_cast<int>(nominal));
}

// Decoding stops for longer than the output holds: the output reports an
// underrun, the next advance restarts the sound (its ring dropped, the
// lead-in's 750 ms of silence ahead of the next data), and from there the
// device plays the decoded sound in order to its end.
TEST(SdlTiming, StalledDecoderUnderrunsAndTheSoundResumesInOrder) {
  const std::vector<uint8_t> image = generated_file(5.0);
  const std::vector<int16_t> want = reference_sound(image);
  ASSERT_GT(want.size(), 4u * kGenRate * 2);
  const std::string path = disk_output("sound_stall.raw");
  ASSERT_EQ(lumo_set_sound_system(sdl_sound_system(0)), 1) << SDL_GetError();
  HLUMO h = lumo_open(reinterpret_cast<const char*>(image.data()), LUMO_OPEN_MEMORY);
  ASSERT_NE(h, nullptr) << lumo_last_error();
  ASSERT_EQ(h->played_track_count, 1u);
  SoundTrack& t = state_of(h)->sound.tracks[0];
  const uint32_t lead_ms = t.lead_in / 4 * 1000 / kGenRate;
  ASSERT_EQ(lead_ms, 750u);

  const uint32_t before = play_due_frames(h, 50, 5000);
  ASSERT_EQ(before, 50u);
  // The stall: nothing decoded until the output has run dry and played
  // silence for a while.
  const auto stall = Clock::now();
  while (t.underrun.load() == 0 && ms_since(stall) < 3000)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(t.underrun.load(), 1u) << "the output never ran dry";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const double stall_ms = ms_since(stall);
  play_due_frames(h, h->frame_count, 8000);
  ASSERT_EQ(h->frame_num, h->frame_count);
  const uint32_t resyncs = state_of(h)->timing.sound_resync_count;
  EXPECT_GE(resyncs, 1u);
  ASSERT_TRUE(wait_ring_below(h, 0));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // the device buffer plays out
  lumo_close(h);
  lumo_set_sound_system(nullptr);

  const std::vector<int16_t> got = read_pcm(path);
  // Before the stall: the decoded sound from its start, in order.
  const size_t w0 = first_sound(want), g0 = first_sound(got);
  ASSERT_LT(g0, got.size()) << "the device played only silence";
  size_t run_a = 0;
  while (g0 + run_a < got.size() && w0 + run_a < want.size() &&
         same(got[g0 + run_a], want[w0 + run_a]))
    ++run_a;
  const size_t frame_samples = 2 * kGenRate / kGenFps;
  EXPECT_GE(w0 + run_a, (before - 3) * frame_samples)
      << "sound decoded before the stall was not played";
  // Then silence: the stall and the lead-in.
  const size_t gap_at = g0 + run_a;
  size_t gb = gap_at;
  while (gb < got.size() && got[gb] == 0) ++gb;
  ASSERT_LT(gb + 512, got.size()) << "nothing played after the stall";
  const double gap_ms = static_cast<double>(gb - gap_at) / 2 * 1000 / kGenRate;
  EXPECT_GE(gap_ms, lead_ms) << "the restart did not put the lead-in ahead of the sound";
  EXPECT_LE(gap_ms, stall_ms + lead_ms + 1500);
  // Then the decoded sound again, from a place after what was played (what
  // the restart dropped from the ring is skipped), in order to its end.
  size_t rb = want.size();
  for (size_t r = w0 + run_a; r + 512 <= want.size() && rb == want.size(); ++r) {
    size_t k = 0;
    while (k < 512 && same(got[gb + k], want[r + k])) ++k;
    if (k == 512) rb = r;
  }
  ASSERT_LT(rb, want.size()) << "what the device played after the stall is not the decoded sound";
  EXPECT_LE(rb - (w0 + run_a), kGenRate / 2 * 2) << "more than the ring's sound was dropped";
  const size_t rest = want.size() - rb;
  ASSERT_GE(got.size() - gb, rest) << "the sound was cut short";
  size_t worse = 0;
  for (size_t k = 0; k < rest; ++k) worse += !same(got[gb + k], want[rb + k]);
  EXPECT_EQ(worse, 0u);
  size_t after = 0;
  for (size_t k = gb + rest; k < got.size(); ++k) after += got[k] != 0;
  EXPECT_EQ(after, 0u) << "sound played twice";
  RecordProperty("resyncs", static_cast<int>(resyncs));
  RecordProperty("gap_ms", static_cast<int>(gap_ms));
  RecordProperty("dropped_ms", static_cast<int>((rb - (w0 + run_a)) / 2 * 1000 / kGenRate));
}

}  // namespace
}  // namespace lumo::test
