// Sound through the handle with the real audio decoder: the bytes the decode
// step leaves in the ring, taken out after every frame, against the reference.
#include <gtest/gtest.h>

#include <cstring>

#include "core/handle.h"
#include "core/sound_system.h"
#include "support/test_support.h"

namespace lumo::test {
namespace {

int open_output(SoundTrack* t, uint32_t rate, uint32_t bits, uint32_t channels, uint32_t, HLUMO) {
  std::memset(static_cast<void*>(t), 0, sizeof *t);
  t->rate = rate;
  t->bits = bits;
  t->channels = channels;
  t->speed.store(65536);
  return 1;
}
SoundTrackOpen output_system(void*) { return open_output; }

TEST(FixtureSound, RingContentsMatchTheReference) {
  const std::string dir = fixtures_dir();
  if (dir.empty()) GTEST_SKIP() << "no fixtures";
  ASSERT_EQ(lumo_set_sound_system(output_system), 1);
  int files = 0;
  for (const auto& path : list_files(dir + "/audio", ".lm2")) {
    SCOPED_TRACE(path);
    const auto want = wav_samples(read_file(path.substr(0, path.size() - 4) + ".wav"));
    ASSERT_FALSE(want.empty());
    HLUMO h = lumo_open(path.c_str(), 0);  // the pending track list asks for id 0
    ASSERT_NE(h, nullptr) << lumo_last_error();
    ASSERT_EQ(h->played_track_count, 1u);
    SoundTrack& t = state_of(h)->sound.tracks[0];
    std::vector<uint8_t> bytes;
    for (uint32_t k = 0; k < h->frame_count; ++k) {
      lumo_decode_frame(h);
      // Take everything out, as a mixer would.
      for (uint8_t* r = t.read_pos.load(); r != t.write_pos.load();) {
        bytes.push_back(*r);
        if (++r == t.ring_end) r = t.ring_start;
      }
      t.read_pos.store(t.write_pos.load());
      lumo_advance_frame(h);
    }
    lumo_close(h);
    std::vector<int16_t> got(bytes.size() / 2);
    std::memcpy(got.data(), bytes.data(), got.size() * 2);
    ASSERT_EQ(got.size(), want.size());
    size_t off_by_one = 0, worse = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      const int d = std::abs(got[i] - want[i]);
      off_by_one += d == 1;
      worse += d > 1;
    }
    EXPECT_EQ(worse, 0u);
    EXPECT_LE(off_by_one * 1000, got.size());
    ++files;
  }
  RecordProperty("files", files);
  EXPECT_GT(files, 0);
  lumo_set_sound_system(nullptr);
}

}  // namespace
}  // namespace lumo::test
