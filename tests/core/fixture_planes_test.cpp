// The handle with the real decoders against the reference planes: every
// frame of every fixture, decoded through open, decode step and advance.
#include <gtest/gtest.h>

#include "core/handle.h"
#include "support/decoded_planes.h"
#include "support/test_support.h"

namespace lumo::test {
namespace {

// Decodes each frame in order and appends its planes before advancing, so the result is every
// frame's planes joined, starting with frame 1.
std::vector<uint8_t> decoded_planes(HLUMO h) {
  std::vector<uint8_t> out;
  for (uint32_t k = 0; k < h->frame_count; ++k) {
    lumo_decode_frame(h);
    append_planes(h, &out);
    lumo_advance_frame(h);
  }
  return out;
}

TEST(FixturePlanes, MatchTheReference) {
  const std::string dir = fixtures_dir();
  if (dir.empty()) GTEST_SKIP() << "no fixtures";
  int files = 0;
  for (const char* sub : {"/gen2", "/gen1"}) {
    for (const std::string suffix : {".lm2", ".lum"}) {
      for (const auto& path : list_files(dir + sub, suffix)) {
        SCOPED_TRACE(path);
        const std::string planes = path.substr(0, path.size() - suffix.size()) + ".planes";
        const auto want = read_file(planes);
        // A fixture without a reference planes file is skipped and not counted.
        if (want.empty()) continue;
        HLUMO h = lumo_open(path.c_str(), LUMO_OPEN_ALPHA);
        ASSERT_NE(h, nullptr) << lumo_last_error();
        const auto got = decoded_planes(h);
        lumo_close(h);
        ASSERT_EQ(got.size(), want.size());
        // Finds the first differing byte, so a failure reports where the output diverges rather
        // than dumping both vectors.
        size_t first = 0;
        while (first < got.size() && got[first] == want[first]) ++first;
        EXPECT_EQ(first, got.size()) << "first difference at byte " << first;
        ++files;
      }
    }
  }
  RecordProperty("files", files);
  // Fails if no fixture with a reference was found.
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace lumo::test
