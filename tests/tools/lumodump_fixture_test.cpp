// lumodump's three dumps against the reference files made with the same
// options: planes byte for byte, pixels byte for byte, sound within rounding.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dump.h"
#include "options.h"
#include "support/test_support.h"

namespace lumo::test {
namespace {

// Runs lumodump with throwaway files for its stdout and stderr, expects exit 0, and returns the
// bytes of the output it was asked for.
std::vector<uint8_t> dump(lumodump::Options o) {
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  const int rc = lumodump::run(o, out, err);
  std::fclose(out);
  std::fclose(err);
  EXPECT_EQ(rc, 0) << o.file;
  // When several outputs are set, planes wins over pixels, and pixels wins over the WAV file.
  const std::string& path = !o.planes.empty() ? o.planes : !o.pixels.empty() ? o.pixels : o.wav;
  return read_file(path);
}

// "" when equal, else where the first difference lies.
std::string first_difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want,
                             size_t frame_bytes) {
  if (got == want) return "";
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  std::string s = "sizes " + std::to_string(got.size()) + " / " + std::to_string(want.size());
  // When one output is a prefix of the other, i stops at the shorter size and only the sizes are
  // reported, as in "sizes 10 / 12".
  if (i < got.size() && i < want.size()) {
    // With frame_bytes 28000 (100 x 70 x 4), a difference at byte 30000 reads as frame 1, offset
    // 2000.
    s += "; first difference at byte " + std::to_string(i) + " (frame " +
         std::to_string(i / frame_bytes) + ", offset " + std::to_string(i % frame_bytes) +
         "): " + std::to_string(got[i]) + " / " + std::to_string(want[i]);
  }
  return s;
}

// Cuts at the last dot: "gen2/a.lm2" gives "gen2/a", and the reference's extension is added to
// that.
std::string stem(const std::string& path) { return path.substr(0, path.rfind('.')); }

TEST(LumodumpFixtures, PlanesMatchTheReference) {
  const std::string dir = fixtures_dir();
  if (dir.empty()) GTEST_SKIP() << "no fixtures";
  int files = 0;
  for (const auto& [sub, suffix] : {std::pair{"/gen2", ".lm2"}, std::pair{"/gen1", ".lum"}}) {
    for (const auto& path : list_files(dir + sub, suffix)) {
      SCOPED_TRACE(path);
      lumodump::Options o;
      o.file = path;
      o.planes = temp_path("planes");
      // A frame size of 1 makes the reported frame equal the byte offset.
      EXPECT_EQ(first_difference(dump(o), read_file(stem(path) + ".planes"), 1), "");
      ++files;
    }
  }
  // The count catches fixture folders that list_files finds empty, which would otherwise pass
  // without a single check.
  EXPECT_EQ(files, 10);
}

TEST(LumodumpFixtures, PixelsMatchTheReference) {
  const std::string dir = fixtures_dir();
  if (dir.empty()) GTEST_SKIP() << "no fixtures";
  int files = 0;
  for (const auto& path : list_files(dir + "/colour", ".lm2")) {
    // Bytes per pixel for each surface type: 4 for type 3, and 2 for types 10 and 13.
    for (const auto& [surface, bytes_per_pixel] :
         {std::pair{3, 4}, std::pair{10, 2}, std::pair{13, 2}}) {
      SCOPED_TRACE(path + " surface " + std::to_string(surface));
      // Named by the seed: s903_100x70_....lm2 gives s903_type3.pixels.
      const std::string want = path.substr(0, path.find('_', path.rfind('/'))) + "_type" +
                               std::to_string(surface) + ".pixels";
      lumodump::Options o;
      o.file = path;
      o.pixels = temp_path("pixels");
      o.surface = surface;
      // The file name gives the picture size: s903_100x70_...
      EXPECT_EQ(first_difference(dump(o), read_file(want), 100 * 70 * bytes_per_pixel), "");
      ++files;
    }
  }
  // Each file is counted once per surface, so 3 means one colour fixture tried with three
  // surfaces.
  EXPECT_EQ(files, 3);
}

struct Wav {
  uint32_t rate = 0, channels = 0, bits = 0;
  std::vector<int16_t> samples;
};

// Walks the RIFF chunks that follow the 12-byte header. Each chunk has a 4-byte id and a
// little-endian length, and a body of odd length carries one pad byte.
Wav parse_wav(const std::vector<uint8_t>& b) {
  Wav w;
  auto u32 = [&](size_t at) {
    // The top byte is widened first so that shifting it by 24 stays in unsigned range.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
  };
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t len = u32(at + 4);
    if (std::memcmp(&b[at], "fmt ", 4) == 0 && at + 24 <= b.size()) {
      // Channels, rate and bits sit 2, 4 and 14 bytes into the fmt body, which starts 8 bytes past
      // the chunk id.
      w.channels = b[at + 10] | b[at + 11] << 8;
      w.rate = u32(at + 12);
      w.bits = b[at + 22] | b[at + 23] << 8;
    } else if (std::memcmp(&b[at], "data", 4) == 0) {
      // The length is cut to the bytes actually present, then halved for 16-bit samples, which
      // drops a trailing odd byte.
      w.samples.resize(std::min<size_t>(len, b.size() - at - 8) / 2);
      std::memcpy(w.samples.data(), &b[at + 8], w.samples.size() * 2);
    }
    // A chunk of length 7 moves on 16 bytes: 8 of header, 7 of body and 1 pad.
    at += 8 + static_cast<size_t>(len) + (len & 1);
  }
  return w;
}

TEST(LumodumpFixtures, SoundMatchesTheReferenceWithinRounding) {
  const std::string dir = fixtures_dir();
  if (dir.empty()) GTEST_SKIP() << "no fixtures";
  int files = 0;
  for (const auto& path : list_files(dir + "/audio", ".lm2")) {
    SCOPED_TRACE(path);
    lumodump::Options o;
    o.file = path;
    o.wav = temp_path("sound.wav");
    const Wav got = parse_wav(dump(o));
    const Wav want = parse_wav(read_file(stem(path) + ".wav"));
    EXPECT_EQ(got.rate, want.rate);
    EXPECT_EQ(got.channels, want.channels);
    EXPECT_EQ(got.bits, 16u);
    ASSERT_EQ(got.samples.size(), want.samples.size());
    ASSERT_FALSE(got.samples.empty());
    size_t off_by_one = 0, worse = 0;
    for (size_t i = 0; i < got.samples.size(); ++i) {
      // The int16 values are promoted to int before subtracting, so no difference can overflow.
      const int d = std::abs(got.samples[i] - want.samples[i]);
      off_by_one += d == 1;
      worse += d > 1;
    }
    EXPECT_EQ(worse, 0u);
    // At most 5 samples in 10000 may be off by one, so 20000 samples allow 10.
    EXPECT_LE(off_by_one * 10000, 5 * got.samples.size()) << off_by_one << " samples off by one";
    ++files;
  }
  EXPECT_EQ(files, 2);

  // A track id the file does not have is an error, not an empty file.
  lumodump::Options o;
  o.file = list_files(dir + "/audio", ".lm2").at(0);
  o.wav = temp_path("none.wav");
  // Track 77 is absent from the fixture, and run must fail with 1.
  o.track = 77;
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  EXPECT_EQ(lumodump::run(o, out, err), 1);
  std::fclose(out);
  std::fclose(err);
}

}  // namespace
}  // namespace lumo::test
