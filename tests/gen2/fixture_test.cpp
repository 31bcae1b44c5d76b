// Whole files against the planes of the reference decoder.
#include <gtest/gtest.h>

#include <sstream>

#include "file_decoder.h"
#include "gen2/gen2_decoder.h"
#include "lumo/lumo_base.h"
#include "../support/test_support.h"

namespace lumo::gen2::test {
namespace {

// "frame F plane P at (x, y)" of the first differing byte, or empty.
std::string first_difference(const DecodedFile& d, const std::vector<uint8_t>& expected) {
  size_t at = 0;
  for (size_t f = 0; f < d.frames.size(); ++f) {
    const auto& frame = d.frames[f];
    for (size_t i = 0; i < frame.size(); ++i, ++at) {
      if (at >= expected.size()) return "reference output ends early";
      if (frame[i] == expected[at]) continue;
      const size_t luma = size_t{d.width} * d.height, chroma = size_t{d.chroma_width} * d.chroma_height;
      const char* names[4] = {"Y", "U", "V", "A"};
      size_t off = i;
      int plane = 0;
      if (off >= luma) {
        off -= luma;
        plane = 1;
        if (off >= chroma) {
          off -= chroma;
          plane = 2;
          if (off >= chroma) {
            off -= chroma;
            plane = 3;
          }
        }
      }
      const size_t w = (plane == 1 || plane == 2) ? d.chroma_width : d.width;
      std::ostringstream s;
      s << "frame " << f << " plane " << names[plane] << " at (" << off % w << ", " << off / w
        << "): got " << int(frame[i]) << ", reference " << int(expected[at]);
      return s.str();
    }
  }
  if (at != expected.size()) return "reference output is longer";
  return {};
}

TEST(Gen2Fixtures, EveryFileMatchesTheReferencePlanes) {
  install_kernels(lumo_cpu_features());
  const std::string dir = lumo::test::fixtures_dir();
  if (dir.empty()) GTEST_SKIP() << "no fixtures";
  const auto files = lumo::test::list_files(dir + "/gen2", ".lm2");
  ASSERT_FALSE(files.empty());
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const auto file = lumo::test::read_file(path);
    const std::string planes_path = path.substr(0, path.size() - 4) + ".planes";
    const auto expected = lumo::test::read_file(planes_path);
    const DecodedFile d = decode_file(file, run_all_slices);
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(first_difference(d, expected), "");
  }
}

}  // namespace
}  // namespace lumo::gen2::test
