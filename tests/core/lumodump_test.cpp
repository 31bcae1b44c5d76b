// lumodump's option parsing and frame listing, against the fake decoders.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dump.h"
#include "fakes.h"
#include "options.h"
#include "support/test_support.h"

namespace lumo::test {
namespace {

std::string run_dump(const lumodump::Options& o, std::string* err_text) {
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  const int rc = lumodump::run(o, out, err);
  auto slurp = [](FILE* f) {
    std::string s;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
    std::fclose(f);
    return s;
  };
  const std::string text = slurp(out);
  *err_text = slurp(err);
  return std::to_string(rc) + "\n" + text;
}

TEST(Lumodump, ParsesItsOptions) {
  lumodump::Options o;
  std::string error;
  const char* ok[] = {"lumodump", "a.lm2", "--frames", "3"};
  ASSERT_TRUE(lumodump::parse_options(4, ok, &o, &error));
  EXPECT_EQ(o.file, "a.lm2");
  EXPECT_EQ(o.frames, 3u);
  const char* bad_count[] = {"lumodump", "a.lm2", "--frames", "x"};
  EXPECT_FALSE(lumodump::parse_options(4, bad_count, &o, &error));
  const char* unknown[] = {"lumodump", "a.lm2", "--colour"};
  EXPECT_FALSE(lumodump::parse_options(3, unknown, &o, &error));
  EXPECT_EQ(error, "unknown option --colour");
  const char* no_file[] = {"lumodump", "--frames", "2"};
  EXPECT_FALSE(lumodump::parse_options(3, no_file, &o, &error));
}

TEST(Lumodump, ListsEveryFrameOrFails) {
  reset_fakes();
  ContainerLayout l;
  l.width = 16;
  l.height = 16;
  const std::string path = temp_path("dump.lm2");
  write_file(path, make_file(l, {video_frame(1, true, 40), video_frame(2, false, 20)}));
  lumodump::Options o;
  o.file = path;
  std::string err;
  EXPECT_EQ(run_dump(o, &err), "0\nframe 1 key 1 size 40\nframe 2 key 0 size 20\n");
  EXPECT_EQ(err, "");
  o.frames = 3;  // more than the file has: playback loops
  EXPECT_EQ(run_dump(o, &err), "0\nframe 1 key 1 size 40\nframe 2 key 0 size 20\nframe 1 key 1 size 40\n");

  o.file = temp_path("none.lm2");
  EXPECT_EQ(run_dump(o, &err), "1\n");
  EXPECT_EQ(err, "lumodump: Error opening file.\n");
}

}  // namespace
}  // namespace lumo::test
