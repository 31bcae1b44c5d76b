// lumodump's option parsing and frame listing, against the fake decoders.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "dump.h"
#include "fakes.h"
#include "options.h"
#include "support/test_support.h"

namespace lumo::test {
namespace {

// Runs lumodump with two temporary files standing in for stdout and stderr, then reads both back.
// It returns the exit code, a newline, then the stdout text, so one comparison checks both: a
// clean two-frame run gives "0\nframe 1 key 1 size 40\n...". The stderr text goes to *err_text.
std::string run_dump(const lumodump::Options& o, std::string* err_text) {
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  const int rc = lumodump::run(o, out, err);
  // run has already written and left each file's position at its end, so the file is rewound
  // before reading; each file is closed here and read only once.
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

// One Options object is reused across all four parses, so only the first, successful call has its
// fields checked.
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
  // A valid --frames with no file name is still refused.
  const char* no_file[] = {"lumodump", "--frames", "2"};
  EXPECT_FALSE(lumodump::parse_options(3, no_file, &o, &error));
}

TEST(Lumodump, ListsEveryFrameOrFails) {
  reset_fakes();
  ContainerLayout l;
  l.width = 16;
  l.height = 16;
  const std::string path = temp_path("dump.lm2");
  // Frame 1 is a 40-byte key frame and frame 2 a 20-byte non-key frame; the listing prints each as
  // "frame N key K size S".
  write_file(path, make_file(l, {video_frame(1, true, 40), video_frame(2, false, 20)}));
  lumodump::Options o;
  o.file = path;
  std::string err;
  EXPECT_EQ(run_dump(o, &err), "0\nframe 1 key 1 size 40\nframe 2 key 0 size 20\n");
  EXPECT_EQ(err, "");
  o.frames = 3;  // more than the file has: playback loops
  EXPECT_EQ(run_dump(o, &err),
            "0\nframe 1 key 1 size 40\nframe 2 key 0 size 20\nframe 1 key 1 size 40\n");

  // For a file that is not there, the exit code is 1, stdout stays empty and the reader's error
  // text is printed after the program name.
  o.file = temp_path("none.lm2");
  EXPECT_EQ(run_dump(o, &err), "1\n");
  EXPECT_EQ(err, "lumodump: Error opening file.\n");
}

TEST(Lumodump, PixelsHaveTheSizeAndRowsOfTheDisplayMode) {
  // 16 x 8 decoded pixels of two frames; the zero planes convert to a
  // non-zero green, so every byte the copy writes shows.
  struct Case {
    uint32_t file_mode,
        copy_mode;            // the file's scaling mode (first generation), the copy flags' mode
    uint32_t width, height;   // the picture written
    bool doubled_rows, gaps;  // rows twice / odd rows left zero
  } cases[] = {
      {0, 0, 16, 8, false, false}, {0, 1, 16, 16, true, false},
      {0, 2, 16, 16, false, true}, {0, 3, 32, 8, false, false},
      {0, 4, 32, 16, true, false}, {0, 5, 32, 16, false, true},
      {0, 6, 16, 8, false, true},  {0, 7, 16, 8, false, false},
      {1, 0, 16, 16, true, false},  // the file's own mode
      {1, 2, 32, 8, false, false},  // modes 1 | 2: width doubled only
  };
  // The file's mode goes in bits 28 and up of video_flags, and the copy mode is shifted by
  // COPY_MODE_SHIFT into the copy flags.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "file mode " << c.file_mode << " copy mode " << c.copy_mode);
    reset_fakes();
    ContainerLayout l;
    l.magic = make_magic('L', 'U', 'M', 'i');
    l.width = 16;
    l.height = 8;
    l.video_flags = c.file_mode << 28;
    const std::string path = temp_path("pixels.lum");
    write_file(path, make_file(l, {video_frame(1, true), video_frame(2, false)}));
    lumodump::Options o;
    o.file = path;
    o.pixels = temp_path("pixels.out");
    o.surface = SURFACE_XRGB32;
    o.copy_flags = c.copy_mode << COPY_MODE_SHIFT;
    std::string err;
    // Only the leading "0\n" is compared; on failure the stderr text is printed alongside.
    ASSERT_EQ(run_dump(o, &err).substr(0, 2), "0\n") << err;
    const std::vector<uint8_t> out = read_file(o.pixels);
    // XRGB32 takes 4 bytes a pixel. For case {0, 3, 32, 8}: a row is 128 bytes, a frame 1024, and
    // the file must hold 2048 for the two frames.
    const size_t row = size_t{c.width} * 4, frame = row * c.height;
    ASSERT_EQ(out.size(), 2 * frame);
    for (uint32_t y = 0; y < c.height; ++y) {
      // Only the second frame, which starts one frame's size into the output, is checked.
      const uint8_t* r = out.data() + frame + y * row;
      const bool gap = c.gaps && (y & 1);
      for (uint32_t x = 0; x < c.width; ++x) {
        // Offset 1 of each pixel must be non-zero wherever the copy wrote, and zero on the odd
        // rows that the gap modes skip.
        ASSERT_EQ(r[4 * x + 1] != 0, !gap) << x << "," << y;
      }
      // In the doubled modes each odd row must repeat the row above it byte for byte.
      if (c.doubled_rows && (y & 1)) {
        ASSERT_EQ(0, std::memcmp(r, r - row, row)) << "row " << y;
      }
    }
  }
}

}  // namespace
}  // namespace lumo::test
