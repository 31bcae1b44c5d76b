// Whole files against the planes of the reference decoder.
#include <gtest/gtest.h>

#include "file_decoder.h"
#include "gen2/gen2_decoder.h"
#include "lumo/lumo_base.h"
#include "../support/test_support.h"

namespace lumo::gen2::test {
namespace {

// Every .lm2 file under the fixtures' gen2 folder is decoded whole and its planes compared against
// the stored reference planes.
TEST(Gen2Fixtures, EveryFileMatchesTheReferencePlanes) {
  const std::string dir = lumo::test::fixtures_dir();
  if (dir.empty()) GTEST_SKIP() << "no fixtures";
  const auto files = lumo::test::list_files(dir + "/gen2", ".lm2");
  ASSERT_FALSE(files.empty());
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const auto file = lumo::test::read_file(path);
    // Dropping the four-character ".lm2" and adding ".planes" gives the reference beside each
    // file, e.g. "x/a.lm2" -> "x/a.planes".
    const std::string planes_path = path.substr(0, path.size() - 4) + ".planes";
    const auto expected = lumo::test::read_file(planes_path);
    const DecodedFile d = decode_file(file, run_all_slices);
    // A decode error ends the whole test, leaving later files unchecked; a plane mismatch only
    // fails this file.
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(first_difference(d, expected), "");
  }
}

}  // namespace
}  // namespace lumo::gen2::test
